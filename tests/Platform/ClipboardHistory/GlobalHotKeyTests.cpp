#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/MemoryHotKeys.h"
#include "Platform/ClipboardHistory/GlobalHotKey.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

const HotKeyCombo panelCombo = HotKeyCombo::default_;
const HotKeyCombo mixerCombo{46, HotKeyCombo::Modifiers::control | HotKeyCombo::Modifiers::option};

struct GlobalHotKeyTest : ::testing::Test {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MemoryHotKeys hotKeys;

    static bool press(MemoryHotKeys& keys, const HotKeyCombo& combo) {
        return keys.press(combo.keyCode, static_cast<quint32>(combo.modifiers.rawValue()));
    }
};

TEST_F(GlobalHotKeyTest, PressesAndReleasesArriveInATaskOfTheirOwn) {
    GlobalHotKey hotKey(1, hotKeys, scheduler);
    int pressed = 0;
    int released = 0;
    hotKey.onPressed = [&] { ++pressed; };
    hotKey.onReleased = [&] { ++released; };
    ASSERT_EQ(hotKey.registerCombo(panelCombo), HotKeyStatus::registered());
    EXPECT_TRUE(hotKey.isRegistered());

    ASSERT_TRUE(press(hotKeys, panelCombo));
    EXPECT_EQ(pressed, 0);
    scheduler.runPending();
    EXPECT_EQ(pressed, 1);
    hotKeys.lift(panelCombo.keyCode, 6);
    scheduler.runPending();
    EXPECT_EQ(released, 1);
}

TEST_F(GlobalHotKeyTest, APressQueuedBeforeUnregisterIsDropped) {
    GlobalHotKey hotKey(1, hotKeys, scheduler);
    int pressed = 0;
    hotKey.onPressed = [&] { ++pressed; };
    hotKey.registerCombo(panelCombo);
    press(hotKeys, panelCombo);
    hotKey.unregister();
    hotKey.unregister();
    scheduler.runPending();
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(hotKeys.isRegistered(panelCombo.keyCode, 6));

    // Nor does a press queued under an earlier registration reach a later one.
    hotKey.registerCombo(panelCombo);
    press(hotKeys, panelCombo);
    hotKey.registerCombo(mixerCombo);
    scheduler.runPending();
    EXPECT_EQ(pressed, 0);
}

TEST_F(GlobalHotKeyTest, RegisteringAgainLeavesOnlyTheNewCombination) {
    GlobalHotKey hotKey(1, hotKeys, scheduler);
    hotKey.registerCombo(panelCombo);
    ASSERT_EQ(hotKey.registerCombo(mixerCombo), HotKeyStatus::registered());
    EXPECT_FALSE(hotKeys.isRegistered(panelCombo.keyCode, 6));
    EXPECT_TRUE(hotKeys.isRegistered(mixerCombo.keyCode, 6));
    EXPECT_EQ(hotKeys.registrationCount(), 1);
}

TEST_F(GlobalHotKeyTest, FailuresLeaveNothingRegistered) {
    GlobalHotKey hotKey(1, hotKeys, scheduler);
    hotKey.registerCombo(mixerCombo);
    hotKeys.occupy(panelCombo.keyCode, 6);
    EXPECT_EQ(hotKey.registerCombo(panelCombo), HotKeyStatus::occupied());
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_EQ(hotKeys.registrationCount(), 0);

    hotKeys.setAvailable(false);
    EXPECT_EQ(hotKey.registerCombo(mixerCombo), HotKeyStatus::unavailable());
    EXPECT_FALSE(hotKey.isRegistered());
}

TEST_F(GlobalHotKeyTest, TwoHotKeysEachGetTheirOwnPresses) {
    GlobalHotKey panel(1, hotKeys, scheduler);
    GlobalHotKey mixer(2, hotKeys, scheduler);
    int panelPresses = 0;
    int mixerPresses = 0;
    panel.onPressed = [&] { ++panelPresses; };
    mixer.onPressed = [&] { ++mixerPresses; };
    panel.registerCombo(panelCombo);
    mixer.registerCombo(mixerCombo);
    press(hotKeys, mixerCombo);
    press(hotKeys, mixerCombo);
    press(hotKeys, panelCombo);
    scheduler.runPending();
    EXPECT_EQ(panelPresses, 1);
    EXPECT_EQ(mixerPresses, 2);
}

TEST_F(GlobalHotKeyTest, AnObjectThatGoesAwayTakesItsRegistrationAndQueuedPresses) {
    int pressed = 0;
    {
        GlobalHotKey hotKey(1, hotKeys, scheduler);
        hotKey.onPressed = [&] { ++pressed; };
        hotKey.registerCombo(panelCombo);
        press(hotKeys, panelCombo);
    }
    scheduler.runPending();
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(hotKeys.registrationCount(), 0);
}

TEST(HotKeyStatusTest, InvalidStatusesAreEqualOnlyForTheSameError) {
    using Error = HotKeyCombo::ValidationError;
    EXPECT_EQ(HotKeyStatus::invalid(Error::reserved), HotKeyStatus::invalid(Error::reserved));
    EXPECT_NE(HotKeyStatus::invalid(Error::reserved), HotKeyStatus::invalid(Error::needsModifier));
    EXPECT_NE(HotKeyStatus::invalid(Error::reserved), HotKeyStatus::none());
    EXPECT_EQ(HotKeyStatus::invalid(Error::modifierOnly).validationError(), Error::modifierOnly);
    EXPECT_FALSE(HotKeyStatus::occupied().validationError());
}

} // namespace
} // namespace vellomira
