#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/FakeDesktop.h"
#include "Host/Desktop/FakeKeyboard.h"
#include "Host/Linux/PostedEventLedger.h"
#include "Host/Linux/X11Applications.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11InputEventPoster.h"
#include "Host/Memory/ManualClock.h"

#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace vellomira {
namespace {

using test::FakeDesktop;
namespace keys = test::keys;

constexpr std::int64_t pasteMarker = 0x564C4D50;

InputEvent keyEvent(InputEventType type, std::int64_t keyCode, std::uint64_t flags,
                    std::int32_t target) {
    InputEvent event;
    event.type = type;
    event.keyCode = keyCode;
    event.flags = flags;
    event.marker = pasteMarker;
    event.targetProcessID = target;
    return event;
}

class X11InputEventPosterTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(desktop.isConnected());
        connection = X11Connection::open();
        ASSERT_TRUE(connection);
        poster = std::make_unique<X11InputEventPoster>(
            connection, std::make_shared<X11Applications>(connection), ledger);
    }
    void TearDown() override {
        if (!connection) {
            return;
        }
        // The display is the next test's too: its own keymap, and no lock a fault left on.
        setOptions({});
        if ((lockedModifiers() & XCB_MOD_MASK_LOCK) != 0) {
            test::FakeKeyboard keyboard;
            keyboard.chord({keys::capsLock});
            keyboard.sync();
        }
    }

    // Posts ⌘V to `target` as paste-back does: key-down, then key-up.
    bool pasteInto(std::int32_t target) {
        const bool down =
            poster->post(keyEvent(InputEventType::keyDown, 9, InputEventFlags::command, target));
        const bool up =
            poster->post(keyEvent(InputEventType::keyUp, 9, InputEventFlags::command, target));
        return down && up;
    }

    // Sets the keymap options as a desktop's keyboard settings do, on the US layout; nothing
    // for none.
    static bool setOptions(const QString& options) {
        QStringList arguments = {QStringLiteral("-layout"), QStringLiteral("us"),
                                 QStringLiteral("-option"), QString()};
        if (!options.isEmpty()) {
            arguments << QStringLiteral("-option") << options;
        }
        return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
    }

    bool anyKeyHeld() {
        xcb_connection_t* c = connection->connection();
        xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
        const bool any =
            std::any_of(std::begin(keymap->keys), std::end(keymap->keys), [](auto b) { return b; });
        std::free(keymap);
        return any;
    }

    // The modifiers locked on the display (Caps Lock's among them).
    quint16 lockedModifiers() {
        xcb_connection_t* c = connection->connection();
        xcb_query_pointer_reply_t* pointer =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, connection->root()), nullptr);
        const quint16 mask = pointer->mask & 0xff;
        std::free(pointer);
        return mask;
    }

    bool held(quint8 keyCode) {
        xcb_connection_t* c = connection->connection();
        xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
        const bool down = (keymap->keys[keyCode / 8] & (1u << (keyCode % 8))) != 0;
        std::free(keymap);
        return down;
    }

    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    ManualClock clock;
    std::shared_ptr<PostedEventLedger> ledger = std::make_shared<PostedEventLedger>(clock);
    FakeDesktop desktop;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11InputEventPoster> poster;
};

TEST_F(X11InputEventPosterTest, CommandVReachesTheTargetAsControlVWithItsMarker) {
    desktop.openFocused(self);
    ASSERT_TRUE(pasteInto(self));
    // Control goes down for the paste and up after it: four keys in all.
    ASSERT_TRUE(test::waitUntil([&] {
        desktop.serve();
        return desktop.keys().size() >= 4;
    }));
    const auto received = desktop.keys();
    ASSERT_EQ(received.size(), 4);
    EXPECT_EQ(received[0].keyCode, keys::controlLeft);
    EXPECT_TRUE(received[1].pressed);
    EXPECT_EQ(received[1].keyCode, keys::v);
    EXPECT_EQ(received[1].state & 0xff, XCB_MOD_MASK_CONTROL);
    EXPECT_FALSE(received[2].pressed);
    EXPECT_EQ(received[2].keyCode, keys::v);
    EXPECT_FALSE(received[3].pressed);
    EXPECT_EQ(received[3].keyCode, keys::controlLeft);

    // The program's own taps recognise both events by the ledger, and nothing else.
    EXPECT_EQ(ledger->claim(keyEvent(InputEventType::keyDown, 9, 0, 0)), pasteMarker);
    EXPECT_EQ(ledger->claim(keyEvent(InputEventType::keyUp, 9, 0, 0)), pasteMarker);
    EXPECT_EQ(ledger->claim(keyEvent(InputEventType::keyUp, 9, 0, 0)), 0);
}

TEST_F(X11InputEventPosterTest, TheUsersHeldModifiersAreLeftOutAndPressedAgainAfter) {
    desktop.openFocused(self);
    test::FakeKeyboard keyboard;
    keyboard.press(keys::superLeft);
    keyboard.press(keys::altLeft);
    keyboard.sync();

    ASSERT_TRUE(pasteInto(self));
    ASSERT_TRUE(test::waitUntil([&] {
        desktop.serve();
        for (const auto& key : desktop.keys()) {
            if (key.keyCode == keys::v && key.pressed) {
                return true;
            }
        }
        return false;
    }));
    for (const auto& key : desktop.keys()) {
        if (key.keyCode == keys::v && key.pressed) {
            EXPECT_EQ(key.state & 0xff, XCB_MOD_MASK_CONTROL);
        }
    }
    EXPECT_TRUE(held(keys::superLeft));
    EXPECT_TRUE(held(keys::altLeft));
    EXPECT_FALSE(held(keys::controlLeft));
    keyboard.release(keys::altLeft);
    keyboard.release(keys::superLeft);
    keyboard.sync();
}

TEST_F(X11InputEventPosterTest, ModifiersArePressedOnTheKeysThatGiveThemInTheCurrentKeymap) {
    desktop.openFocused(self);
    struct Chord {
        const char* name;
        std::int64_t keyCode;
        std::uint64_t flags;
        quint8 x11Key;
        // The state the key arrives with: Ctrl, Shift, Alt and Super are Control, Shift, Mod1
        // and Mod4 in every keymap here, whichever keys carry them.
        quint16 state;
    };
    const Chord chords[] = {
        {"Ctrl+V", 9, InputEventFlags::command, keys::v, XCB_MOD_MASK_CONTROL},
        {"Shift+Insert", 114, InputEventFlags::shift, 118, XCB_MOD_MASK_SHIFT},
        {"Super+Alt+V", 9, InputEventFlags::control | InputEventFlags::alternate, keys::v,
         XCB_MOD_MASK_1 | XCB_MOD_MASK_4},
    };
    // Ctrl on the Caps Lock key and Caps Lock on Ctrl's; Alt on the Super key and Super on Alt's.
    for (const char* options : {"", "ctrl:swapcaps", "altwin:swap_alt_win"}) {
        SCOPED_TRACE(options);
        ASSERT_TRUE(setOptions(QString::fromLatin1(options)));
        for (const Chord& chord : chords) {
            SCOPED_TRACE(chord.name);
            const qsizetype before = desktop.keys().size();
            ASSERT_TRUE(
                poster->post(keyEvent(InputEventType::keyDown, chord.keyCode, chord.flags, self)));
            ASSERT_TRUE(
                poster->post(keyEvent(InputEventType::keyUp, chord.keyCode, chord.flags, self)));
            ASSERT_TRUE(test::waitUntil([&] {
                desktop.serve();
                const auto received = desktop.keys();
                return std::any_of(received.begin() + before, received.end(), [&](auto key) {
                    return !key.pressed && key.keyCode == chord.x11Key;
                });
            }));
            for (const auto& key : desktop.keys().mid(before)) {
                if (key.keyCode == chord.x11Key && key.pressed) {
                    EXPECT_EQ(key.state & 0xff, chord.state);
                }
            }
            EXPECT_EQ(lockedModifiers(), 0) << "a lock was left on";
            EXPECT_FALSE(anyKeyHeld());
        }
    }
}

TEST_F(X11InputEventPosterTest, NothingIsPostedToAProcessThatIsNotInFront) {
    desktop.openFocused(self);
    EXPECT_FALSE(pasteInto(self + 1));
    // Nor a click, when the window under it is not the process's.
    InputEvent click;
    click.type = InputEventType::leftMouseDown;
    click.targetProcessID = self + 1;
    EXPECT_FALSE(poster->post(click));
    test::serveEvents(0.2);
    desktop.serve();
    EXPECT_TRUE(desktop.keys().isEmpty());
    EXPECT_EQ(ledger->pendingCount(), 0);
}

TEST_F(X11InputEventPosterTest, AKeyUpAfterTheTargetLostTheFrontStillLetsItsKeysGo) {
    desktop.openFocused(self);
    ASSERT_TRUE(poster->post(keyEvent(InputEventType::keyDown, 9, InputEventFlags::command, self)));
    // Another application comes to the front between the two events of the paste.
    desktop.setActive(desktop.open({self + 1, "Otra", {}, {}, {}}));
    poster->post(keyEvent(InputEventType::keyUp, 9, InputEventFlags::command, self));
    test::serveEvents(0.1);
    EXPECT_FALSE(held(keys::v)) << "a V left down repeats into whatever has the focus";
    EXPECT_FALSE(held(keys::controlLeft));
}

TEST(PostedEventLedgerTest, MarkersAreClaimedOnceWhileFresh) {
    ManualClock clock;
    PostedEventLedger ledger(clock);
    ledger.record(keyEvent(InputEventType::keyDown, 9, 0, 0));
    ledger.record(keyEvent(InputEventType::keyDown, 36, 0, 0));
    // Another key, or another kind of event, is not the posted one.
    EXPECT_EQ(ledger.claim(keyEvent(InputEventType::keyDown, 8, 0, 0)), 0);
    EXPECT_EQ(ledger.claim(keyEvent(InputEventType::keyUp, 36, 0, 0)), 0);
    EXPECT_EQ(ledger.claim(keyEvent(InputEventType::keyDown, 36, 0, 0)), pasteMarker);
    clock.advance(PostedEventLedger::lifetime + 0.1);
    EXPECT_EQ(ledger.claim(keyEvent(InputEventType::keyDown, 9, 0, 0)), 0);
    EXPECT_EQ(ledger.pendingCount(), 0);
}

TEST(X11InputEventPosterWithoutDisplayTest, PostsNothing) {
    X11InputEventPoster poster(nullptr, nullptr, nullptr);
    EXPECT_FALSE(poster.post(keyEvent(InputEventType::keyDown, 9, 0, 0)));
}

} // namespace
} // namespace vellomira
