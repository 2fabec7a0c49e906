#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/FakeKeyboard.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11HotKeys.h"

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

TEST(X11HotKeysWithoutDisplayTest, EveryRegistrationIsUnavailable) {
    X11HotKeys hotKeys(nullptr);
    EXPECT_EQ(hotKeys.registerHotKey(macV, controlOption, {}, {}).status,
              HotKeys::Status::unavailable);
}

} // namespace
} // namespace vellomira
