#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/FakeKeyboard.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11HotKeys.h"

#include <QProcess>
#include <cstdlib>
#include <memory>

namespace vellomira {
namespace {

using test::FakeKeyboard;
namespace keys = test::keys;

constexpr quint16 macV = 9;
constexpr quint16 macK = 40;
constexpr quint16 macM = 46;
constexpr quint32 controlOption = 4 | 2;
constexpr quint32 commandOption = 1 | 2;

struct Counts {
    int pressed = 0;
    int released = 0;
};

class X11HotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        connection = X11Connection::open();
        ASSERT_TRUE(connection);
        ASSERT_TRUE(keyboard.isConnected());
    }

    HotKeys::Registration watch(HotKeys& hotKeys, quint16 key, quint32 modifiers, Counts& counts) {
        return hotKeys.registerHotKey(
            key, modifiers, [&counts] { ++counts.pressed; }, [&counts] { ++counts.released; });
    }

    // The modifiers locked on the display (Caps Lock's and Num Lock's among them).
    quint16 lockedModifiers() {
        xcb_connection_t* c = keyboard.connection();
        xcb_query_pointer_reply_t* pointer =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, keyboard.root()), nullptr);
        const quint16 mask = pointer == nullptr ? 0 : pointer->mask & 0xff;
        std::free(pointer);
        return mask;
    }

    // Hands the hot keys what the display announced so far; each tool below has had its answer
    // from the display before it exits, so its announcements come before the reply to this.
    void deliverAnnouncements() {
        xcb_connection_t* c = connection->connection();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        connection->dispatchEvents();
    }

    std::shared_ptr<X11Connection> connection;
    FakeKeyboard keyboard;
};

TEST_F(X11HotKeysTest, ControlOptionVIsSuperAltVWhateverTheLockKeys) {
    X11HotKeys hotKeys(connection);
    Counts counts;
    ASSERT_EQ(watch(hotKeys, macV, controlOption, counts).status, HotKeys::Status::registered);

    keyboard.chord({keys::superLeft, keys::altLeft, keys::v});
    ASSERT_TRUE(test::waitUntil([&] { return counts.released == 1; }));
    EXPECT_EQ(counts.pressed, 1);

    // Num Lock and Caps Lock on: the same chord still counts. (Both are turned off again,
    // since the display outlives the case.)
    keyboard.chord({keys::numLock});
    keyboard.chord({keys::capsLock});
    keyboard.chord({keys::superLeft, keys::altLeft, keys::v});
    keyboard.chord({keys::numLock});
    keyboard.chord({keys::capsLock});
    ASSERT_TRUE(test::waitUntil([&] { return counts.released == 2; }));
    EXPECT_EQ(counts.pressed, 2);

    // Other modifiers with the key are another combination.
    keyboard.chord({keys::superLeft, keys::altLeft, keys::shiftLeft, keys::v});
    keyboard.chord({keys::altLeft, keys::v});
    test::serveEvents(0.2);
    EXPECT_EQ(counts.pressed, 2);
}

TEST_F(X11HotKeysTest, EachRegistrationGetsOnlyItsOwnKeysUntilDropped) {
    X11HotKeys hotKeys(connection);
    Counts panel;
    Counts mixer;
    const auto first = watch(hotKeys, macV, controlOption, panel);
    ASSERT_EQ(first.status, HotKeys::Status::registered);
    ASSERT_EQ(watch(hotKeys, macM, controlOption, mixer).status, HotKeys::Status::registered);

    keyboard.chord({keys::superLeft, keys::altLeft, keys::m});
    ASSERT_TRUE(test::waitUntil([&] { return mixer.released == 1; }));
    EXPECT_EQ(panel.pressed, 0);

    hotKeys.unregisterHotKey(first.handle);
    hotKeys.unregisterHotKey(first.handle);
    hotKeys.unregisterHotKey(0);
    keyboard.chord({keys::superLeft, keys::altLeft, keys::v});
    test::serveEvents(0.2);
    EXPECT_EQ(panel.pressed, 0);
    // The key is free again for anyone.
    EXPECT_TRUE(keyboard.grab(keys::v, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
}

TEST_F(X11HotKeysTest, ACombinationAnotherClientHoldsIsOccupied) {
    ASSERT_TRUE(keyboard.grab(keys::k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    X11HotKeys hotKeys(connection);
    Counts counts;
    EXPECT_EQ(watch(hotKeys, macK, commandOption, counts).status, HotKeys::Status::occupied);

    // Nothing of the failed attempt stays grabbed: once the other client lets go, the
    // combination can be had again.
    xcb_ungrab_key(keyboard.connection(), keys::k, keyboard.root(),
                   XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    keyboard.sync();
    const auto held = watch(hotKeys, macK, commandOption, counts);
    EXPECT_EQ(held.status, HotKeys::Status::registered);

    // The program's own registrations are exclusive too: a second one for the same
    // combination is refused, and the first keeps working.
    Counts second;
    EXPECT_EQ(watch(hotKeys, macK, commandOption, second).status, HotKeys::Status::occupied);
    keyboard.chord({keys::controlLeft, keys::altLeft, keys::k});
    ASSERT_TRUE(test::waitUntil([&] { return counts.released == 1; }));
    EXPECT_EQ(second.pressed, 0);
}

TEST_F(X11HotKeysTest, SuspendedCombinationsReachTheFocusedWindowUntilResumed) {
    X11HotKeys hotKeys(connection);
    Counts panel;
    ASSERT_EQ(watch(hotKeys, macV, controlOption, panel).status, HotKeys::Status::registered);

    hotKeys.setSuspended(true);
    // Free for anyone while suspended: the key goes where the keyboard is.
    EXPECT_TRUE(keyboard.grab(keys::v, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
    xcb_ungrab_key(keyboard.connection(), keys::v, keyboard.root(),
                   XCB_MOD_MASK_4 | XCB_MOD_MASK_1);
    keyboard.sync();
    keyboard.chord({keys::superLeft, keys::altLeft, keys::v});
    test::serveEvents(0.2);
    EXPECT_EQ(panel.pressed, 0);

    // A registration tried meanwhile tells the truth and is taken on resuming.
    Counts mixer;
    ASSERT_TRUE(keyboard.grab(keys::k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    EXPECT_EQ(watch(hotKeys, macK, commandOption, mixer).status, HotKeys::Status::occupied);
    EXPECT_EQ(watch(hotKeys, macM, controlOption, mixer).status, HotKeys::Status::registered);
    EXPECT_TRUE(keyboard.grab(keys::m, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
    xcb_ungrab_key(keyboard.connection(), keys::m, keyboard.root(),
                   XCB_MOD_MASK_4 | XCB_MOD_MASK_1);
    xcb_ungrab_key(keyboard.connection(), keys::k, keyboard.root(),
                   XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    keyboard.sync();

    hotKeys.setSuspended(false);
    keyboard.chord({keys::superLeft, keys::altLeft, keys::v});
    keyboard.chord({keys::superLeft, keys::altLeft, keys::m});
    ASSERT_TRUE(test::waitUntil([&] { return panel.released == 1 && mixer.released == 1; }));
    EXPECT_FALSE(keyboard.grab(keys::v, XCB_MOD_MASK_4 | XCB_MOD_MASK_1));
}

// A keymap as a desktop's keyboard settings make it: setxkbmap's options on the US layout, then
// xmodmap's changes.
struct Keymap {
    const char* name;
    const char* options;
    QStringList xmodmap = {};
    // The keys that carry the modifiers in it, and the bit Num Lock locks.
    quint8 alt = keys::altLeft;
    quint8 super = keys::superLeft;
    quint8 control = keys::controlLeft;
    quint8 capsLock = keys::capsLock;
    quint16 numLockBit = XCB_MOD_MASK_2;
};

bool setKeymap(const Keymap& keymap) {
    QStringList arguments = {QStringLiteral("-layout"), QStringLiteral("us"),
                             QStringLiteral("-option"), QString()};
    if (*keymap.options != 0) {
        arguments << QStringLiteral("-option") << QString::fromLatin1(keymap.options);
    }
    if (QProcess::execute(QStringLiteral("setxkbmap"), arguments) != 0) {
        return false;
    }
    for (const QString& expression : keymap.xmodmap) {
        if (QProcess::execute(QStringLiteral("xmodmap"), {QStringLiteral("-e"), expression}) != 0) {
            return false;
        }
    }
    return true;
}

class X11HotKeysKeymapTest : public X11HotKeysTest {
protected:
    void TearDown() override {
        if (!connection) {
            return;
        }
        // The display is the next test's too: its own keymap, and no lock a fault left on.
        setKeymap({"us", ""});
        const quint16 locked = lockedModifiers();
        if ((locked & XCB_MOD_MASK_LOCK) != 0) {
            keyboard.chord({keys::capsLock});
        }
        if ((locked & XCB_MOD_MASK_2) != 0) {
            keyboard.chord({keys::numLock});
        }
    }
};

TEST_F(X11HotKeysKeymapTest, CombinationsFollowTheKeysTheKeymapGivesTheModifiers) {
    const Keymap plain{"us", ""};
    const Keymap keymaps[] = {
        plain,
        // Alt on the Win keys and Super on the Alt keys.
        {"altwin:swap_alt_win", "altwin:swap_alt_win", {}, keys::superLeft, keys::altLeft},
        // Ctrl on the Caps Lock key and Caps Lock on Ctrl's.
        {"ctrl:swapcaps",
         "ctrl:swapcaps",
         {},
         keys::altLeft,
         keys::superLeft,
         keys::capsLock,
         keys::controlLeft},
        // The Win keys give Meta, on the bit the keymap binds Super to.
        {"altwin:meta_win", "altwin:meta_win"},
        // Num Lock locks another bit.
        {"Num Lock on Mod3",
         "",
         {QStringLiteral("clear mod2"), QStringLiteral("add mod3 = Num_Lock")},
         keys::altLeft,
         keys::superLeft,
         keys::controlLeft,
         keys::capsLock,
         XCB_MOD_MASK_3},
    };
    struct Locks {
        const char* name;
        bool numLock;
        bool capsLock;
    };
    const Locks lockStates[] = {{"no lock", false, false},
                                {"Num Lock on", true, false},
                                {"Num Lock and Caps Lock on", true, true}};

    for (const Keymap& keymap : keymaps) {
        SCOPED_TRACE(keymap.name);
        // Made at the start under the plain keymap, which changes after; and made under it.
        for (const bool madeBefore : {true, false}) {
            SCOPED_TRACE(madeBefore ? "changed after the start" : "at the start");
            ASSERT_TRUE(setKeymap(madeBefore ? plain : keymap));
            auto hotKeys = std::make_unique<X11HotKeys>(connection);
            Counts panel;
            Counts other;
            ASSERT_EQ(watch(*hotKeys, macV, controlOption, panel).status,
                      HotKeys::Status::registered);
            ASSERT_EQ(watch(*hotKeys, macK, commandOption, other).status,
                      HotKeys::Status::registered);
            if (madeBefore) {
                ASSERT_TRUE(setKeymap(keymap));
                deliverAnnouncements();
            }
            for (const Locks& locks : lockStates) {
                SCOPED_TRACE(locks.name);
                const auto toggleLocks = [&] {
                    if (locks.numLock) {
                        keyboard.chord({keys::numLock});
                    }
                    if (locks.capsLock) {
                        keyboard.chord({keymap.capsLock});
                    }
                };
                toggleLocks();
                ASSERT_EQ(lockedModifiers(), (locks.numLock ? keymap.numLockBit : 0) |
                                                 (locks.capsLock ? XCB_MOD_MASK_LOCK : 0));
                const int before = panel.released;
                keyboard.chord({keymap.super, keymap.alt, keys::v});
                keyboard.chord({keymap.control, keymap.alt, keys::k});
                ASSERT_TRUE(test::waitUntil([&] {
                    return panel.released == before + 1 && other.released == before + 1;
                })) << "pressed: Super+Alt+V "
                    << panel.pressed << ", Ctrl+Alt+K " << other.pressed;
                EXPECT_EQ(panel.pressed, panel.released);
                EXPECT_EQ(other.pressed, other.released);
                toggleLocks();
            }
        }
    }
}

TEST(X11HotKeysWithoutDisplayTest, EveryRegistrationIsUnavailable) {
    X11HotKeys hotKeys(nullptr);
    EXPECT_EQ(hotKeys.registerHotKey(macV, controlOption, {}, {}).status,
              HotKeys::Status::unavailable);
}

} // namespace
} // namespace vellomira
