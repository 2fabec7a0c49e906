#include "Core/EventTapRestartGate.h"

#include "Support/CaseName.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace vellomira {
namespace {

struct GateCase {
    const char* name;
    std::vector<double> times;
    std::vector<bool> allowed;
    std::optional<double> lastRestart;
};

class EventTapRestartGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(EventTapRestartGateTest, AllowsRestartsAtMostOncePerInterval) {
    const GateCase& c = GetParam();
    EventTapRestartGate gate(60.0);
    for (size_t i = 0; i < c.times.size(); ++i) {
        EXPECT_EQ(gate.allowsRestart(c.times[i]), c.allowed[i]) << "at " << c.times[i];
    }
    EXPECT_EQ(gate.lastRestart(), c.lastRestart);
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, EventTapRestartGateTest,
    ::testing::Values(
        GateCase{"FirstFiniteTimeIsAllowed", {-5.0}, {true}, -5.0},
        GateCase{"ExactIntervalIsAllowed", {100.0, 159.9, 160.0}, {true, false, true}, 160.0},
        GateCase{"RefusalsDoNotMoveTheStart", {0.0, 30.0, 61.0}, {true, false, true}, 61.0},
        GateCase{"EarlierTimeIsRefused", {100.0, 50.0}, {true, false}, 100.0},
        GateCase{"NonFiniteIsRefusedAndRecordsNothing",
                 {inf, nan, -inf},
                 {false, false, false},
                 std::nullopt},
        GateCase{"NonFiniteAfterARestart", {10.0, nan, 70.0}, {true, false, true}, 70.0}),
    test::CaseName());

} // namespace
} // namespace vellomira
