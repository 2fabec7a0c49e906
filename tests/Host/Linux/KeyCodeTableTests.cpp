#include "Host/Linux/KeyCodeTable.h"

#include <gtest/gtest.h>
#include <set>

namespace vellomira {
namespace {

TEST(KeyCodeTableTest, MacKeysLandOnTheKeysAtTheSamePlace) {
    struct Case {
        const char* name;
        quint16 mac;
        quint8 x11;
    };
    // X11 codes of a PC keyboard under the evdev rules.
    const Case cases[] = {
        {"a", 0, 38},
        {"v", 9, 55},
        {"c", 8, 54},
        {"z", 6, 52},
        {"q", 12, 24},
        {"one", 18, 10},
        {"nine", 25, 18},
        {"zero", 29, 19},
        {"space", 49, 65},
        {"return", 36, 36},
        {"tab", 48, 23},
        {"escape", 53, 9},
        {"backspace", 51, 22},
        {"delete", 117, 119},
        {"f1", 122, 67},
        {"f5", 96, 71},
        {"f12", 111, 96},
        {"left", 123, 113},
        {"up", 126, 111},
        {"keypadEnter", 76, 104},
        {"home", 115, 110},
        {"pageDown", 121, 117},
        {"iso", 10, 94},
        {"grave", 50, 49},
        // ⌘ is Ctrl, ⌃ is Super, ⌥ is Alt.
        {"command", 55, 37},
        {"rightCommand", 54, 105},
        {"control", 59, 133},
        {"option", 58, 64},
        {"shift", 56, 50},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KeyCodeTable::x11KeyCode(row.mac), row.x11);
        EXPECT_EQ(KeyCodeTable::macKeyCode(row.x11), row.mac);
    }
    EXPECT_FALSE(KeyCodeTable::x11KeyCode(63)); // fn has no X11 key code
    EXPECT_FALSE(KeyCodeTable::x11KeyCode(52));
    EXPECT_FALSE(KeyCodeTable::macKeyCode(255));
}

TEST(KeyCodeTableTest, TheTableIsOneToOne) {
    std::set<quint8> seen;
    for (quint16 mac = 0; mac < 128; ++mac) {
        if (const auto x11 = KeyCodeTable::x11KeyCode(mac)) {
            EXPECT_TRUE(seen.insert(*x11).second) << mac;
            EXPECT_EQ(KeyCodeTable::macKeyCode(*x11), mac);
        }
    }
}

TEST(KeyCodeTableTest, ModifierFlagsNameTheirLeftKeys) {
    EXPECT_EQ(KeyCodeTable::modifierKeyCode(KeyCodeTable::command), 37);
    EXPECT_EQ(KeyCodeTable::modifierKeyCode(KeyCodeTable::option), 64);
    EXPECT_EQ(KeyCodeTable::modifierKeyCode(KeyCodeTable::control), 133);
    EXPECT_EQ(KeyCodeTable::modifierKeyCode(KeyCodeTable::shift), 50);
    EXPECT_FALSE(KeyCodeTable::modifierKeyCode(3));
}

} // namespace
} // namespace vellomira
