#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/FakeKeyboard.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11FocusEvents.h"
#include "Host/Linux/X11HotKeys.h"

#include <QWindow>
#include <vector>

namespace vellomira {
namespace {

using Change = KeyboardFocusChange;
using test::FakeKeyboard;
namespace keys = test::keys;

constexpr quint16 focusTestMacK = 40;
constexpr quint32 focusTestControlOption = 4 | 2;

// Two windows of this program, a panel and a main window, the program's hot key on its own
// connection, and another client that moves the keyboard and types, as a window manager and
// the user do.
class X11FocusEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(keyboard.isConnected());
        connection = X11Connection::open();
        ASSERT_TRUE(connection);
        hotKeys = std::make_unique<X11HotKeys>(connection);
        ASSERT_EQ(hotKeys
                      ->registerHotKey(
                          focusTestMacK, focusTestControlOption, [this] { ++pressed; },
                          [this] { ++released; })
                      .status,
                  HotKeys::Status::registered);
        for (QWindow* window : {&panel, &main}) {
            window->resize(100, 100);
            window->show();
        }
        ASSERT_TRUE(test::waitUntil([this] { return panel.isExposed() && main.isExposed(); }));
        events =
            std::make_unique<X11FocusEvents>([this] { return quint32(panel.winId()); },
                                             [this](Change change) { seen.push_back(change); });
    }

    void focus(const QWindow& window) {
        xcb_set_input_focus(keyboard.connection(), XCB_INPUT_FOCUS_PARENT,
                            xcb_window_t(window.winId()), XCB_CURRENT_TIME);
        keyboard.sync();
    }
    void pressHotKey() {
        keyboard.press(keys::superLeft);
        keyboard.press(keys::altLeft);
        keyboard.press(keys::k);
        keyboard.sync();
        ASSERT_TRUE(test::waitUntil([this, count = pressed + 1] { return pressed == count; }));
    }
    void releaseHotKey() {
        keyboard.release(keys::k);
        keyboard.release(keys::altLeft);
        keyboard.release(keys::superLeft);
        keyboard.sync();
        ASSERT_TRUE(test::waitUntil([this, count = released + 1] { return released == count; }));
    }
    // What the panel was told since the last call, once the display is done.
    std::vector<Change> told() {
        keyboard.sync();
        test::serveEvents(0.2);
        return std::exchange(seen, {});
    }

    FakeKeyboard keyboard;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11HotKeys> hotKeys;
    int pressed = 0;
    int released = 0;
    QWindow panel;
    QWindow main;
    std::unique_ptr<X11FocusEvents> events;
    std::vector<Change> seen;
};

TEST_F(X11FocusEventsTest, AHotKeysGrabIsToldApartFromAMoveOfTheKeyboard) {
    focus(panel);
    EXPECT_EQ(told(), (std::vector<Change>{Change::gained}));

    // The hot key pressed over the panel grabs the keyboard; let go, the panel has it again.
    pressHotKey();
    EXPECT_EQ(told(), (std::vector<Change>{Change::grabbed}));
    releaseHotKey();
    EXPECT_EQ(told(), (std::vector<Change>{Change::gained}));

    focus(main);
    EXPECT_EQ(told(), (std::vector<Change>{Change::lost}));

    // Pressed over the main window, the grab and its end are the main window's.
    pressHotKey();
    releaseHotKey();
    EXPECT_EQ(told(), (std::vector<Change>{}));

    // The keyboard moved to the panel while the hot key is down, then the grab ends.
    pressHotKey();
    focus(panel);
    EXPECT_EQ(told(), (std::vector<Change>{Change::gained}));
    releaseHotKey();
    EXPECT_EQ(told(), (std::vector<Change>{Change::gained}));

    // Moved away while the hot key is down: lost, whatever holds the keys for now.
    pressHotKey();
    focus(main);
    EXPECT_EQ(told(), (std::vector<Change>{Change::grabbed, Change::lost}));
    releaseHotKey();
    EXPECT_EQ(told(), (std::vector<Change>{}));
}

// A busy program reads the window manager's moves late: a departure it reads after the keyboard
// came back is told apart from one it reads while the keyboard is still elsewhere.
TEST_F(X11FocusEventsTest, ADepartureReadAfterTheKeyboardCameBackIsNoLoss) {
    focus(panel);
    EXPECT_EQ(told(), (std::vector<Change>{Change::gained}));

    focus(main);
    focus(panel);
    EXPECT_EQ(told(), (std::vector<Change>{Change::returned, Change::gained}));

    focus(main);
    EXPECT_EQ(told(), (std::vector<Change>{Change::lost}));
}

} // namespace
} // namespace vellomira
