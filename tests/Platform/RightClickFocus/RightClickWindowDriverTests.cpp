#include "Platform/RightClickFocus/RightClickWindowDriver.h"

#include "Host/Memory/ManualClock.h"
#include "Host/Memory/MemoryWindowFocusSource.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using Window = MemoryWindowFocusSource::Window;

constexpr qint32 self = 100;
constexpr qint32 editor = 200;
constexpr qint32 viewer = 300;

class RightClickWindowDriverTest : public ::testing::Test {
protected:
    RightClickWindowDriverTest() {
        source->launch(self);
        source->launch(editor);
        source->launch(viewer);
    }

    RightClickWindowDriver driver(bool onMainThread = false) {
        return RightClickWindowDriver({source, clock, [onMainThread] { return onMainThread; },
                                       [this](double seconds) { clock->advance(seconds); }});
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<MemoryWindowFocusSource> source =
        std::make_shared<MemoryWindowFocusSource>(clock.get());
};

struct InspectionCase {
    const char* name;
    Window window;
    bool regular = true;
    bool eligible = false;
};

class RightClickInspectionTest : public RightClickWindowDriverTest,
                                 public ::testing::WithParamInterface<InspectionCase> {};

Window at(qint32 processID) {
    Window window;
    window.processID = processID;
    window.x = 0;
    window.y = 0;
    window.width = 200;
    window.height = 200;
    return window;
}

Window with(Window window, void (*change)(Window&)) {
    change(window);
    return window;
}

TEST_P(RightClickInspectionTest, OnlyStandardWindowsOfOtherRegularApplicationsAreTargets) {
    const InspectionCase& row = GetParam();
    source->launch(row.window.processID, row.regular);
    const WindowFocusElement window = source->open(row.window);
    const auto target = driver().inspect({50, 50}, self);
    ASSERT_EQ(target.has_value(), row.eligible);
    if (target) {
        EXPECT_EQ(target->window, window);
        EXPECT_EQ(target->processID, row.window.processID);
        EXPECT_EQ(target->point, (InputLocation{50, 50}));
        EXPECT_FALSE(target->hasKeyboardFocus);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RightClickInspectionTest,
    ::testing::Values(
        InspectionCase{"ControlInsideAWindow", at(editor), true, true},
        InspectionCase{"TheWindowItself",
                       with(at(editor), [](Window& w) { w.hitsControl = false; }), true, true},
        InspectionCase{"Menu", with(at(editor),
                                    [](Window& w) {
                                        w.role = WindowFocusRole::menu;
                                        w.hitsControl = false;
                                    })},
        InspectionCase{"Sheet", with(at(editor),
                                     [](Window& w) {
                                         w.role = WindowFocusRole::sheet;
                                         w.hitsControl = false;
                                     })},
        InspectionCase{"UnknownRole", with(at(editor),
                                           [](Window& w) {
                                               w.role = WindowFocusRole::unknown;
                                               w.hitsControl = false;
                                           })},
        InspectionCase{"ControlOfAMenu",
                       with(at(editor), [](Window& w) { w.role = WindowFocusRole::menu; })},
        InspectionCase{"Dialog", with(at(editor), [](Window& w) { w.standard = false; })},
        InspectionCase{"Modal", with(at(editor), [](Window& w) { w.modal = true; })},
        InspectionCase{"RelationsDisagree",
                       with(at(editor), [](Window& w) { w.relationsAgree = false; })},
        InspectionCase{"AgentApplication", at(editor), false, false},
        InspectionCase{"OwnWindow", at(self)}),
    test::CaseName());

TEST_F(RightClickWindowDriverTest, AnOwnWindowInFrontHidesAnEligibleWindowBeneath) {
    source->open(at(editor));
    source->open(with(at(self), [](Window& w) { w.width = 60; }));
    EXPECT_FALSE(driver().inspect({50, 50}, self));
    // Beside the own window the other one is found.
    EXPECT_TRUE(driver().inspect({100, 50}, self));
}

TEST_F(RightClickWindowDriverTest, TellsWhetherTheWindowAlreadyHoldsTheKeyboardFocus) {
    const WindowFocusElement back = source->open(at(editor));
    const WindowFocusElement front = source->open(with(at(editor), [](Window& w) { w.x = 150; }));
    source->activateWindow(back);
    EXPECT_TRUE(driver().inspect({50, 50}, self)->hasKeyboardFocus);
    // The same application is active, but with another of its windows.
    source->activateWindow(front);
    EXPECT_FALSE(driver().inspect({50, 50}, self)->hasKeyboardFocus);
}

TEST_F(RightClickWindowDriverTest, RefusesTheMainThreadBadPointsAndAMissingPermission) {
    source->open(at(editor));
    EXPECT_FALSE(driver(true).inspect({50, 50}, self));
    EXPECT_FALSE(driver().inspect({std::nan(""), 50}, self));
    EXPECT_FALSE(driver().inspect({1e40, 50}, self));
    EXPECT_FALSE(driver().inspect({50, 50}, 0));
    source->setTrusted(false);
    EXPECT_FALSE(driver().inspect({50, 50}, self));
}

TEST_F(RightClickWindowDriverTest, AnInspectionEndsWithinItsBudgetWhateverTheApplicationDoes) {
    source->open(at(editor));
    // A few milliseconds a call still fits in 150 ms.
    source->setCallCost(0.004);
    EXPECT_TRUE(driver().inspect({50, 50}, self));

    source->setCallCost(0.03);
    double start = clock->uptime();
    EXPECT_FALSE(driver().inspect({50, 50}, self));
    EXPECT_LT(clock->uptime() - start, 0.15 + 0.03 * 2);
    // A caller that can wait longer gives it the time.
    start = clock->uptime();
    EXPECT_TRUE(driver().inspect({50, 50}, self, 0.6));
    EXPECT_LT(clock->uptime() - start, 0.6);

    source->setCallCost(0.0);
    source->setFailingReads(true);
    EXPECT_FALSE(driver().inspect({50, 50}, self));
}

TEST_F(RightClickWindowDriverTest, AQuitOrAReusedProcessIdentifierLosesTheTarget) {
    source->open(at(editor));
    source->setOnCall([&](const char* call) {
        if (std::string_view(call) == "relation") {
            source->launch(editor);
        }
    });
    // Relaunched under the same identifier during the inspection: a different application.
    EXPECT_FALSE(driver().inspect({50, 50}, self));
    source->setOnCall({});
    const auto target = driver().inspect({50, 50}, self);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isProcessAlive(*source));
    source->launch(editor);
    EXPECT_FALSE(target->isProcessAlive(*source));
}

class RightClickFocusAttemptTest : public RightClickWindowDriverTest {
protected:
    RightClickFocusAttemptTest() {
        front = source->open(at(viewer));
        source->activateWindow(front);
        back = source->open(with(at(editor), [](Window& w) { w.x = 150; }));
        // The viewer lies in front of the editor.
        source->raise(front, 0.01f);
        target = *driver().inspect({250, 50}, self);
    }

    bool focus(std::function<bool()> isCancelled = [] { return false; }) {
        return driver().focusAndVerify(target, target.point, isCancelled);
    }

    WindowFocusElement front;
    WindowFocusElement back;
    RightClickWindowTarget target;
};

TEST_F(RightClickFocusAttemptTest, RaisesMakesMainActivatesAndConfirmsTheFocus) {
    EXPECT_TRUE(focus());
    EXPECT_EQ(source->activeWindow(), back);
    EXPECT_EQ(source->raised().back(), back);
    EXPECT_EQ(source->madeMain(), QList<WindowFocusElement>{back});
    EXPECT_EQ(source->activations(), QList<qint32>{editor});
}

TEST_F(RightClickFocusAttemptTest, WaitsForASlowWindowManagerWithinTheBudget) {
    source->setFocusAnswer(MemoryWindowFocusSource::FocusAnswer::afterLooks, 6);
    EXPECT_TRUE(focus());

    source->activateWindow(front);
    source->setFocusAnswer(MemoryWindowFocusSource::FocusAnswer::never);
    const double start = clock->uptime();
    EXPECT_FALSE(focus());
    EXPECT_NEAR(clock->uptime() - start, 0.15, 0.01);
}

TEST_F(RightClickFocusAttemptTest, GivesUpOnCancelOnAnotherPointOrWhenTheTargetGoes) {
    EXPECT_FALSE(focus([] { return true; }));
    EXPECT_TRUE(source->madeMain().isEmpty());

    EXPECT_FALSE(driver().focusAndVerify(target, {251, 50}, [] { return false; }));
    EXPECT_FALSE(driver(true).focusAndVerify(target, target.point, [] { return false; }));

    int polls = 0;
    source->setFocusAnswer(MemoryWindowFocusSource::FocusAnswer::never);
    EXPECT_FALSE(focus([&] { return ++polls > 12; }));

    source->setFocusAnswer(MemoryWindowFocusSource::FocusAnswer::immediate);
    source->setOnCall([&](const char* call) {
        if (std::string_view(call) == "activate") {
            source->quit(editor);
        }
    });
    EXPECT_FALSE(focus());
}

TEST_F(RightClickFocusAttemptTest, AWindowThatMovedAwayFromThePointIsNotFocused) {
    source->update(back, with(at(editor), [](Window& w) { w.x = 400; }));
    EXPECT_FALSE(focus());
    EXPECT_TRUE(source->madeMain().isEmpty());
}

} // namespace
} // namespace vellomira
