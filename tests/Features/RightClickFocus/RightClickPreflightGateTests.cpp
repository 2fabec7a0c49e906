#include "Features/RightClickFocus/RightClickPreflightGate.h"

#include "Features/RightClickFocus/PointerDwell.h"
#include "Host/Memory/ManualClock.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace vellomira {
namespace {

using Action = RightClickPreflightGate::Action;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double interval = 1.0 / 30.0;

struct GateStep {
    enum Operation { request, requestWhileBusy, scheduled, completed, invalidate };
    Operation operation;
    // Seconds after the clock's start; not finite values are passed as they are.
    double at;
    Action expected;
};

struct GateCase {
    const char* name;
    std::vector<GateStep> steps;
    bool inFlightAfter;
    bool pendingAfter;
    bool scheduledAfter;
};

class RightClickPreflightGateTest : public ::testing::TestWithParam<GateCase> {};

// Each case plays a sequence of calls on virtual time, as the feature makes them.
TEST_P(RightClickPreflightGateTest, AnswersEachCall) {
    ManualClock clock;
    const double start = clock.uptime();
    RightClickPreflightGate gate(30);
    for (const GateStep& step : GetParam().steps) {
        if (std::isfinite(step.at)) {
            clock.advance(start + step.at - clock.uptime());
        }
        const double now = std::isfinite(step.at) ? clock.uptime() : step.at;
        Action answer = Action::none();
        switch (step.operation) {
        case GateStep::request:
            answer = gate.request(now, false);
            break;
        case GateStep::requestWhileBusy:
            answer = gate.request(now, true);
            break;
        case GateStep::scheduled:
            answer = gate.scheduled(now);
            break;
        case GateStep::completed:
            answer = gate.completed(now);
            break;
        case GateStep::invalidate:
            gate.invalidate();
            break;
        }
        EXPECT_EQ(answer.kind(), step.expected.kind()) << "at " << step.at;
        EXPECT_EQ(answer.revision(), step.expected.revision()) << "at " << step.at;
        EXPECT_NEAR(answer.delay(), step.expected.delay(), 1e-9) << "at " << step.at;
    }
    EXPECT_EQ(gate.inFlight(), GetParam().inFlightAfter);
    EXPECT_EQ(gate.pending(), GetParam().pendingAfter);
    EXPECT_EQ(gate.isScheduled(), GetParam().scheduledAfter);
}

using S = GateStep;

INSTANTIATE_TEST_SUITE_P(
    Sequences, RightClickPreflightGateTest,
    ::testing::Values(
        GateCase{
            "FirstRequestStartsAtOnce", {{S::request, 0.0, Action::start(0)}}, true, false, false},
        GateCase{"NonFiniteRequestChangesNothing",
                 {{S::request, nan, Action::none()},
                  {S::request, inf, Action::none()},
                  {S::request, -inf, Action::none()}},
                 false,
                 false,
                 false},
        GateCase{"RequestDuringInspectionStartsWhenItEndsLate",
                 {{S::request, 0.0, Action::start(0)},
                  {S::request, 0.010, Action::none()},
                  {S::completed, 0.050, Action::start(0)}},
                 true,
                 false,
                 false},
        GateCase{"RequestDuringInspectionWaitsOutTheInterval",
                 {{S::request, 0.0, Action::start(0)},
                  {S::request, 0.010, Action::none()},
                  {S::completed, 0.020, Action::schedule(interval - 0.020)},
                  {S::request, 0.025, Action::none()},
                  {S::scheduled, interval, Action::start(0)}},
                 true,
                 false,
                 false},
        GateCase{"InspectionEndingWithNothingPendingStartsNothing",
                 {{S::request, 0.0, Action::start(0)}, {S::completed, 0.5, Action::none()}},
                 false,
                 false,
                 false},
        GateCase{"RequestAfterTheIntervalStartsAtOnce",
                 {{S::request, 0.0, Action::start(0)},
                  {S::completed, 0.01, Action::none()},
                  {S::request, interval, Action::start(0)}},
                 true,
                 false,
                 false},
        GateCase{"RequestTooSoonIsScheduled",
                 {{S::request, 0.0, Action::start(0)},
                  {S::completed, 0.01, Action::none()},
                  {S::request, 0.02, Action::schedule(interval - 0.02)}},
                 false,
                 true,
                 true},
        GateCase{"RequestWhileBusyWithFocusIsDropped",
                 {{S::requestWhileBusy, 0.0, Action::none()},
                  {S::scheduled, 0.1, Action::none()},
                  {S::completed, 0.1, Action::none()}},
                 false,
                 false,
                 false},
        GateCase{"RequestWhileBusyDuringInspectionIsRemembered",
                 {{S::request, 0.0, Action::start(0)},
                  {S::requestWhileBusy, 0.01, Action::none()},
                  {S::completed, 0.1, Action::start(0)}},
                 true,
                 false,
                 false},
        GateCase{"InvalidateDuringInspection",
                 {{S::request, 0.0, Action::start(0)},
                  {S::request, 0.01, Action::none()},
                  {S::invalidate, 0.02, Action::none()},
                  {S::completed, 0.1, Action::none()},
                  {S::request, 0.2, Action::start(1)}},
                 true,
                 false,
                 false},
        GateCase{"InvalidateCancelsAScheduledStart",
                 {{S::request, 0.0, Action::start(0)},
                  {S::completed, 0.01, Action::none()},
                  {S::request, 0.02, Action::schedule(interval - 0.02)},
                  {S::invalidate, 0.025, Action::none()},
                  {S::scheduled, interval, Action::none()}},
                 false,
                 false,
                 false},
        GateCase{"ScheduledWithoutASchedule",
                 {{S::scheduled, 0.0, Action::none()}},
                 false,
                 false,
                 false},
        GateCase{"NonFiniteCompletionIsIgnored",
                 {{S::request, 0.0, Action::start(0)}, {S::completed, nan, Action::none()}},
                 true,
                 false,
                 false}),
    test::CaseName());

TEST(RightClickPreflightGateTest, RevisionOnlyGrowsAndJudgesResults) {
    RightClickPreflightGate gate(30);
    const Action first = gate.request(1.0, false);
    ASSERT_EQ(first.kind(), Action::Kind::start);
    EXPECT_TRUE(gate.isCurrent(first.revision()));
    gate.invalidate();
    EXPECT_TRUE(gate.inFlight());
    EXPECT_FALSE(gate.isCurrent(first.revision()));
    gate.invalidate();
    EXPECT_EQ(gate.revision(), 2u);
}

TEST(RightClickPreflightGateTest, StartsPerSecondBelowOneCountAsOne) {
    EXPECT_DOUBLE_EQ(RightClickPreflightGate(30).minimumInterval(), interval);
    EXPECT_DOUBLE_EQ(RightClickPreflightGate(0).minimumInterval(), 1.0);
    EXPECT_DOUBLE_EQ(RightClickPreflightGate(-5).minimumInterval(), 1.0);
}

TEST(PointerDwellTest, WaitsForTheRestAfterTheLastMove) {
    ManualClock clock;
    PointerDwell dwell(0.05);
    EXPECT_TRUE(dwell.moved(clock.uptime()));
    clock.advance(0.01);
    EXPECT_FALSE(dwell.moved(clock.uptime()));
    clock.advance(0.02);
    const std::optional<double> remaining = dwell.check(clock.uptime());
    ASSERT_TRUE(remaining);
    EXPECT_NEAR(*remaining, 0.03, 1e-9);
    EXPECT_TRUE(dwell.isScheduled());
    clock.advance(0.03);
    EXPECT_EQ(dwell.check(clock.uptime()), std::nullopt);
    EXPECT_FALSE(dwell.isScheduled());
    EXPECT_TRUE(dwell.moved(clock.uptime()));
}

TEST(PointerDwellTest, ResetAllowsANewCheck) {
    PointerDwell dwell(0.05);
    EXPECT_EQ(dwell.check(1000.0), std::nullopt);
    EXPECT_TRUE(dwell.moved(1000.0));
    dwell.reset();
    EXPECT_TRUE(dwell.moved(1000.01));
}

} // namespace
} // namespace vellomira
