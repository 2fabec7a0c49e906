#include "Features/RightClickFocus/RightClickStateMachine.h"

#include "Support/CaseName.h"

#include <gtest/gtest.h>
#include <vector>

namespace vellomira {
namespace {

using EffectKind = RightClickEffect::Kind;
using StateKind = RightClickStateMachine::State::Kind;

RightClickEvent press(double x = 10.0, double y = 20.0) {
    return RightClickEvent{RightClickEvent::Kind::down, x, y, 0x100, 1, false};
}

RightClickEvent release(double x = 10.5, double y = 20.5) {
    return RightClickEvent{RightClickEvent::Kind::up, x, y, 0x100, 1, false};
}

RightClickEvent synthetic(RightClickEvent event) {
    event.isSynthetic = true;
    return event;
}

// Where a gesture stands before the step under test, reached as the feature reaches it.
enum class Start { idle, awaitingFocus, awaitingFocusReleased, pressed, discarding };

enum class Step {
    eligiblePress,
    ineligiblePress,
    release,
    syntheticPress,
    syntheticRelease,
    confirm,
    refuse,
    resolveOtherTransaction,
    cancel,
};

// What becomes of the gesture's transaction identifier.
enum class Transaction { kept, renewed, none };

struct TransitionCase {
    const char* name;
    Start start;
    Step step;
    std::vector<EffectKind> effects;
    StateKind after;
    Transaction transaction;
};

class RightClickStateMachineTest : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(RightClickStateMachineTest, FollowsTheTransitionTable) {
    const TransitionCase& c = GetParam();
    RightClickStateMachine machine;
    QUuid id;
    if (c.start != Start::idle) {
        id = machine.handle(press(), true).at(1).transactionID();
    }
    switch (c.start) {
    case Start::awaitingFocusReleased:
        machine.handle(release(), true);
        break;
    case Start::pressed:
        machine.resolveFocus(id, true);
        break;
    case Start::discarding:
        machine.resolveFocus(id, false);
        break;
    default:
        break;
    }
    const RightClickStateMachine::State before = machine.state();

    std::vector<RightClickEffect> effects;
    switch (c.step) {
    case Step::eligiblePress:
        effects = machine.handle(press(30, 40), true);
        break;
    case Step::ineligiblePress:
        effects = machine.handle(press(30, 40), false);
        break;
    case Step::release:
        effects = machine.handle(release(31, 41), true);
        break;
    case Step::syntheticPress:
        effects = machine.handle(synthetic(press()), true);
        break;
    case Step::syntheticRelease:
        effects = machine.handle(synthetic(release()), true);
        break;
    case Step::confirm:
        effects = machine.resolveFocus(id, true);
        break;
    case Step::refuse:
        effects = machine.resolveFocus(id, false);
        break;
    case Step::resolveOtherTransaction:
        effects = machine.resolveFocus(QUuid::createUuid(), true);
        break;
    case Step::cancel:
        effects = machine.cancel();
        break;
    }

    std::vector<EffectKind> kinds;
    for (const RightClickEffect& effect : effects) {
        kinds.push_back(effect.kind());
        if (effect.kind() == EffectKind::replay) {
            EXPECT_TRUE(effect.event()->isSynthetic);
        }
        if (effect.kind() == EffectKind::requestFocus) {
            EXPECT_EQ(effect.transactionID(), machine.state().id);
        }
    }
    EXPECT_EQ(kinds, c.effects);
    EXPECT_EQ(machine.state().kind, c.after);
    switch (c.transaction) {
    case Transaction::kept:
        EXPECT_EQ(machine.state().id, before.kind == StateKind::idle ? QUuid() : id);
        break;
    case Transaction::renewed:
        EXPECT_FALSE(machine.state().id.isNull());
        EXPECT_NE(machine.state().id, id);
        break;
    case Transaction::none:
        EXPECT_TRUE(machine.state().id.isNull());
        break;
    }
}

using K = EffectKind;
using S = StateKind;
using T = Transaction;

INSTANTIATE_TEST_SUITE_P(
    Handle, RightClickStateMachineTest,
    ::testing::Values(
        TransitionCase{"IdleRelease", Start::idle, Step::release, {K::pass}, S::idle, T::none},
        TransitionCase{
            "IdleIneligiblePress", Start::idle, Step::ineligiblePress, {K::pass}, S::idle, T::none},
        TransitionCase{"IdleEligiblePress",
                       Start::idle,
                       Step::eligiblePress,
                       {K::suppress, K::requestFocus},
                       S::awaitingFocus,
                       T::renewed},
        TransitionCase{"AwaitingSecondPressKeepsTheFirst",
                       Start::awaitingFocus,
                       Step::eligiblePress,
                       {K::suppress},
                       S::awaitingFocus,
                       T::kept},
        TransitionCase{"AwaitingPressAfterReleaseStartsOver",
                       Start::awaitingFocusReleased,
                       Step::eligiblePress,
                       {K::suppress, K::requestFocus},
                       S::awaitingFocus,
                       T::renewed},
        TransitionCase{"AwaitingIneligiblePressAfterReleasePasses",
                       Start::awaitingFocusReleased,
                       Step::ineligiblePress,
                       {K::pass},
                       S::idle,
                       T::none},
        TransitionCase{"AwaitingReleaseIsHeld",
                       Start::awaitingFocus,
                       Step::release,
                       {K::suppress},
                       S::awaitingFocus,
                       T::kept},
        TransitionCase{"AwaitingSecondRelease",
                       Start::awaitingFocusReleased,
                       Step::release,
                       {K::suppress},
                       S::awaitingFocus,
                       T::kept},
        TransitionCase{"PressedReleaseIsReplayed",
                       Start::pressed,
                       Step::release,
                       {K::suppress, K::replay},
                       S::idle,
                       T::none},
        TransitionCase{"PressedPress",
                       Start::pressed,
                       Step::eligiblePress,
                       {K::suppress},
                       S::pressed,
                       T::kept},
        TransitionCase{
            "DiscardingRelease", Start::discarding, Step::release, {K::suppress}, S::idle, T::none},
        TransitionCase{"DiscardingPress",
                       Start::discarding,
                       Step::eligiblePress,
                       {K::suppress},
                       S::discarding,
                       T::kept}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Synthetic, RightClickStateMachineTest,
    ::testing::Values(
        TransitionCase{"IdlePress", Start::idle, Step::syntheticPress, {K::pass}, S::idle, T::none},
        TransitionCase{"AwaitingRelease",
                       Start::awaitingFocus,
                       Step::syntheticRelease,
                       {K::pass},
                       S::awaitingFocus,
                       T::kept},
        TransitionCase{"PressedRelease",
                       Start::pressed,
                       Step::syntheticRelease,
                       {K::pass},
                       S::pressed,
                       T::kept},
        TransitionCase{"DiscardingRelease",
                       Start::discarding,
                       Step::syntheticRelease,
                       {K::pass},
                       S::discarding,
                       T::kept}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    ResolveAndCancel, RightClickStateMachineTest,
    ::testing::Values(
        TransitionCase{"ConfirmedWhileHeld",
                       Start::awaitingFocus,
                       Step::confirm,
                       {K::replay},
                       S::pressed,
                       T::kept},
        TransitionCase{"ConfirmedAfterRelease",
                       Start::awaitingFocusReleased,
                       Step::confirm,
                       {K::replay, K::replay},
                       S::idle,
                       T::none},
        TransitionCase{
            "RefusedWhileHeld", Start::awaitingFocus, Step::refuse, {}, S::discarding, T::kept},
        TransitionCase{"RefusedAfterRelease",
                       Start::awaitingFocusReleased,
                       Step::refuse,
                       {},
                       S::idle,
                       T::none},
        TransitionCase{"OtherTransaction",
                       Start::awaitingFocus,
                       Step::resolveOtherTransaction,
                       {},
                       S::awaitingFocus,
                       T::kept},
        TransitionCase{
            "ConfirmedAgainWhenPressed", Start::pressed, Step::confirm, {}, S::pressed, T::kept},
        TransitionCase{"ConfirmedWhenDiscarding",
                       Start::discarding,
                       Step::confirm,
                       {},
                       S::discarding,
                       T::kept},
        TransitionCase{
            "CancelWhileHeld", Start::awaitingFocus, Step::cancel, {}, S::discarding, T::kept},
        TransitionCase{
            "CancelAfterRelease", Start::awaitingFocusReleased, Step::cancel, {}, S::idle, T::none},
        TransitionCase{"CancelWhenPressed", Start::pressed, Step::cancel, {}, S::pressed, T::kept},
        TransitionCase{
            "CancelWhenDiscarding", Start::discarding, Step::cancel, {}, S::discarding, T::kept},
        TransitionCase{"CancelWhenIdle", Start::idle, Step::cancel, {}, S::idle, T::none}),
    test::CaseName());

TEST(RightClickStateMachineGestureTest, ClickReleasedBeforeFocusIsReplayedWhole) {
    RightClickStateMachine machine;
    const std::vector<RightClickEffect> first = machine.handle(press(1, 2), true);
    ASSERT_EQ(first.size(), 2u);
    const QUuid id = first[1].transactionID();
    EXPECT_EQ(machine.handle(release(3, 4), true),
              std::vector<RightClickEffect>{RightClickEffect::suppress()});
    // Only the first release is kept.
    machine.handle(release(5, 6), true);
    EXPECT_EQ(machine.resolveFocus(id, true),
              (std::vector<RightClickEffect>{RightClickEffect::replay(synthetic(press(1, 2))),
                                             RightClickEffect::replay(synthetic(release(3, 4)))}));
    EXPECT_EQ(machine.state(), RightClickStateMachine::State::idle());
}

TEST(RightClickStateMachineGestureTest, PressConfirmedWhileHeldThenReleased) {
    RightClickStateMachine machine;
    const QUuid id = machine.handle(press(1, 2), true)[1].transactionID();
    EXPECT_EQ(machine.resolveFocus(id, true),
              std::vector<RightClickEffect>{RightClickEffect::replay(synthetic(press(1, 2)))});
    EXPECT_EQ(machine.state(), RightClickStateMachine::State::pressed(id));
    EXPECT_EQ(machine.handle(release(7, 8), true),
              (std::vector<RightClickEffect>{RightClickEffect::suppress(),
                                             RightClickEffect::replay(synthetic(release(7, 8)))}));
}

TEST(RightClickStateMachineGestureTest, AbandonedGestureIgnoresItsLateFocusResult) {
    RightClickStateMachine machine;
    const QUuid first = machine.handle(press(), true)[1].transactionID();
    machine.handle(release(), true);
    const QUuid second = machine.handle(press(50, 60), true)[1].transactionID();
    EXPECT_NE(first, second);
    EXPECT_TRUE(machine.resolveFocus(first, true).empty());
    EXPECT_EQ(machine.state(), RightClickStateMachine::State::awaitingFocus(second));
    EXPECT_EQ(machine.resolveFocus(second, true),
              std::vector<RightClickEffect>{RightClickEffect::replay(synthetic(press(50, 60)))});
}

} // namespace
} // namespace vellomira
