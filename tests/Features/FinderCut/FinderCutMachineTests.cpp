#include "Features/FinderCut/FinderCutMachine.h"

#include "Support/CaseName.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace vellomira {
namespace {

using StateKind = FinderCutState::Kind;
using EffectKind = FinderCutEffect::Kind;

const FinderInstance finderA(100, QUuid::fromString(u"{00000000-0000-0000-0000-00000000000a}"));
// The same process identifier after the file manager was started again.
const FinderInstance finderARestarted(100,
                                      QUuid::fromString(u"{00000000-0000-0000-0000-0000000000a2}"));
const FinderInstance finderB(200, QUuid::fromString(u"{00000000-0000-0000-0000-00000000000b}"));
const QUuid selection = QUuid::fromString(u"{00000000-0000-0000-0000-000000000051}");
const QUuid otherSelection = QUuid::fromString(u"{00000000-0000-0000-0000-000000000052}");
const QUuid copyIdentity = QUuid::fromString(u"{00000000-0000-0000-0000-0000000000c1}");

constexpr std::int64_t countAtCut = 10;
constexpr std::int64_t countAfterCopy = 11;

FinderCutEnvironment allowed(FinderCutContext context, std::int64_t changeCount) {
    return FinderCutEnvironment(context, changeCount, true, true);
}

FinderCutContext selectionIn(const FinderInstance& finder) {
    return FinderCutContext::fileSelection(finder, selection);
}

// A machine brought into a starting state the way the feature brings it there.
struct Fixture {
    FinderCutMachine machine;
    std::optional<FinderCopyRequest> request;
    std::optional<VerifiedFinderCopy> copy;

    VerifiedFinderCopy provenCopy(std::int64_t changeCount = countAfterCopy) const {
        return VerifiedFinderCopy(finderA, selection, copyIdentity, changeCount);
    }
    void cut() { request = machine.cut(allowed(selectionIn(finderA), countAtCut)).request(); }
    void arm() {
        cut();
        copy = provenCopy();
        machine.confirmCopy(*request, copy, allowed(selectionIn(finderA), countAfterCopy));
    }
    FinderCutEffect paste(const FinderCutEnvironment& environment) {
        return machine.paste(environment, copy);
    }
};

enum class Start { idle, awaitingCopy, armed };

struct TransitionCase {
    const char* name;
    Start start;
    // Runs the operation; answers the effect of a key, nothing for the others.
    std::function<std::optional<FinderCutEffect>(Fixture&)> operation;
    StateKind stateAfter;
    std::optional<EffectKind> effect;
    // The state must be the very one it was before the operation.
    bool unchanged = false;
};

class FinderCutMachineTransitionTest : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(FinderCutMachineTransitionTest, FollowsTheTransitionTable) {
    const TransitionCase& c = GetParam();
    Fixture fixture;
    if (c.start == Start::awaitingCopy) {
        fixture.cut();
    } else if (c.start == Start::armed) {
        fixture.arm();
        ASSERT_EQ(fixture.machine.state(), FinderCutState::armed(*fixture.copy));
    }
    const FinderCutState before = fixture.machine.state();

    const std::optional<FinderCutEffect> effect = c.operation(fixture);

    EXPECT_EQ(fixture.machine.state().kind(), c.stateAfter);
    if (c.unchanged) {
        EXPECT_EQ(fixture.machine.state(), before);
    }
    ASSERT_EQ(effect.has_value(), c.effect.has_value());
    if (effect) {
        EXPECT_EQ(effect->kind(), *c.effect);
    }
}

std::optional<FinderCutEffect> none() {
    return std::nullopt;
}

INSTANTIATE_TEST_SUITE_P(
    Cut, FinderCutMachineTransitionTest,
    ::testing::Values(
        TransitionCase{"FileSelectionAsksForACopy", Start::idle,
                       [](Fixture& f) { return f.machine.cut(allowed(selectionIn(finderA), 3)); },
                       StateKind::awaitingCopy, EffectKind::copyInFinder},
        TransitionCase{"WhileArmedStartsAfresh", Start::armed,
                       [](Fixture& f) { return f.machine.cut(allowed(selectionIn(finderB), 3)); },
                       StateKind::awaitingCopy, EffectKind::copyInFinder},
        TransitionCase{"DisabledDropsTheArmedCopy", Start::armed,
                       [](Fixture& f) {
                           return f.machine.cut(
                               FinderCutEnvironment(selectionIn(finderA), 11, false, true));
                       },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{"WithoutPermissionDropsTheRequest", Start::awaitingCopy,
                       [](Fixture& f) {
                           return f.machine.cut(
                               FinderCutEnvironment(selectionIn(finderA), 10, true, false));
                       },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{"InDestinationPasses", Start::armed,
                       [](Fixture& f) {
                           return f.machine.cut(
                               allowed(FinderCutContext::destination(finderA), 11));
                       },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{
            "InTextPasses", Start::armed,
            [](Fixture& f) { return f.machine.cut(allowed(FinderCutContext::text(), 11)); },
            StateKind::idle, EffectKind::passThrough},
        TransitionCase{"InOtherApplicationPasses", Start::idle,
                       [](Fixture& f) {
                           return f.machine.cut(allowed(FinderCutContext::otherApplication(), 11));
                       },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{
            "InUnknownContextPasses", Start::idle,
            [](Fixture& f) { return f.machine.cut(allowed(FinderCutContext::unknown(), 11)); },
            StateKind::idle, EffectKind::passThrough}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    ConfirmCopy, FinderCutMachineTransitionTest,
    ::testing::Values(
        TransitionCase{"ProvenCopyArms", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.confirmCopy(*f.request, f.provenCopy(),
                                                 allowed(selectionIn(finderA), countAfterCopy));
                           return none();
                       },
                       StateKind::armed, std::nullopt},
        TransitionCase{"ForAnEarlierCutIsIgnored", Start::awaitingCopy,
                       [](Fixture& f) {
                           const FinderCopyRequest first = *f.request;
                           f.cut();
                           EXPECT_NE(first, *f.request);
                           const FinderCutState second = f.machine.state();
                           f.machine.confirmCopy(first, f.provenCopy(),
                                                 allowed(selectionIn(finderA), countAfterCopy));
                           EXPECT_EQ(f.machine.state(), second);
                           return none();
                       },
                       StateKind::awaitingCopy, std::nullopt},
        TransitionCase{"AfterAPasteIsIgnored", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.paste(allowed(FinderCutContext::destination(finderA), 10),
                                           std::nullopt);
                           f.machine.confirmCopy(*f.request, f.provenCopy(),
                                                 allowed(selectionIn(finderA), countAfterCopy));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"NotAllowed", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.confirmCopy(
                               *f.request, f.provenCopy(),
                               FinderCutEnvironment(selectionIn(finderA), 11, false, true));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"SelectionChangedMeanwhile", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.confirmCopy(
                               *f.request, f.provenCopy(),
                               allowed(FinderCutContext::fileSelection(finderA, otherSelection),
                                       countAfterCopy));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"UnprovenCopy", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.confirmCopy(*f.request, std::nullopt,
                                                 allowed(selectionIn(finderA), countAfterCopy));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"CopyFromARestartedFileManager", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.confirmCopy(
                               *f.request,
                               VerifiedFinderCopy(finderARestarted, selection, copyIdentity, 11),
                               allowed(selectionIn(finderA), countAfterCopy));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"CopyOfAnotherSelection", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.confirmCopy(
                               *f.request,
                               VerifiedFinderCopy(finderA, otherSelection, copyIdentity, 11),
                               allowed(selectionIn(finderA), countAfterCopy));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"PasteboardNeverChanged", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.confirmCopy(*f.request, f.provenCopy(countAtCut),
                                                 allowed(selectionIn(finderA), countAtCut));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"PasteboardWrittenAfterTheProof", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.confirmCopy(*f.request, f.provenCopy(),
                                                 allowed(selectionIn(finderA), countAfterCopy + 1));
                           return none();
                       },
                       StateKind::idle, std::nullopt}),
    test::CaseName());

FinderCutEnvironment destinationA(std::int64_t changeCount = countAfterCopy) {
    return allowed(FinderCutContext::destination(finderA), changeCount);
}

INSTANTIATE_TEST_SUITE_P(
    Paste, FinderCutMachineTransitionTest,
    ::testing::Values(
        TransitionCase{"ArmedCopyMoves", Start::armed,
                       [](Fixture& f) {
                           const FinderCutEffect effect = f.paste(destinationA());
                           EXPECT_EQ(effect.copy(), f.copy);
                           return std::optional(effect);
                       },
                       StateKind::idle, EffectKind::moveInFinder},
        TransitionCase{"SecondPasteAfterAMovePasses", Start::armed,
                       [](Fixture& f) {
                           f.paste(destinationA());
                           return std::optional(f.paste(destinationA()));
                       },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{"OtherFileManager", Start::armed,
                       [](Fixture& f) {
                           return std::optional(
                               f.paste(allowed(FinderCutContext::destination(finderB), 11)));
                       },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{"RestartedFileManager", Start::armed,
                       [](Fixture& f) {
                           return std::optional(f.paste(
                               allowed(FinderCutContext::destination(finderARestarted), 11)));
                       },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{"OtherChangeCount", Start::armed,
                       [](Fixture& f) { return std::optional(f.paste(destinationA(12))); },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{
            "NoRevalidatedCopy", Start::armed,
            [](Fixture& f) { return std::optional(f.machine.paste(destinationA(), std::nullopt)); },
            StateKind::idle, EffectKind::passThrough},
        TransitionCase{"RevalidatedCopyOfAnotherProof", Start::armed,
                       [](Fixture& f) {
                           VerifiedFinderCopy other = *f.copy;
                           other.copyIdentity = QUuid::createUuid();
                           return std::optional(f.machine.paste(destinationA(), other));
                       },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{"NotAllowed", Start::armed,
                       [](Fixture& f) {
                           return std::optional(f.paste(FinderCutEnvironment(
                               FinderCutContext::destination(finderA), 11, true, false)));
                       },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{
            "InAFileSelection", Start::armed,
            [](Fixture& f) { return std::optional(f.paste(allowed(selectionIn(finderA), 11))); },
            StateKind::idle, EffectKind::passThrough},
        TransitionCase{"WhileAwaitingCopyDropsTheRequest", Start::awaitingCopy,
                       [](Fixture& f) {
                           const FinderCutEffect effect = f.paste(destinationA());
                           // The copy's late confirmation must not arm anything now.
                           f.machine.confirmCopy(*f.request, f.provenCopy(),
                                                 allowed(selectionIn(finderA), countAfterCopy));
                           return std::optional(effect);
                       },
                       StateKind::idle, EffectKind::passThrough},
        TransitionCase{"WhenIdle", Start::idle,
                       [](Fixture& f) { return std::optional(f.paste(destinationA())); },
                       StateKind::idle, EffectKind::passThrough}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    ObserveAndInvalidate, FinderCutMachineTransitionTest,
    ::testing::Values(
        TransitionCase{"NotAllowedDropsTheArmedCopy", Start::armed,
                       [](Fixture& f) {
                           f.machine.observe(FinderCutEnvironment(
                               FinderCutContext::destination(finderA), 11, false, true));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"IdleStaysIdle", Start::idle,
                       [](Fixture& f) {
                           f.machine.observe(allowed(selectionIn(finderA), 11));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"AwaitingCopyKeptWhileNothingMoved", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.observe(allowed(selectionIn(finderA), countAtCut));
                           return none();
                       },
                       StateKind::awaitingCopy, std::nullopt, true},
        TransitionCase{"AwaitingCopyDroppedOnceThePasteboardChanged", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.observe(allowed(selectionIn(finderA), countAfterCopy));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"AwaitingCopyDroppedForAnotherSelection", Start::awaitingCopy,
                       [](Fixture& f) {
                           f.machine.observe(allowed(
                               FinderCutContext::fileSelection(finderA, otherSelection), 10));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"ArmedKeptInAnySelectionOfTheSameFileManager", Start::armed,
                       [](Fixture& f) {
                           f.machine.observe(allowed(
                               FinderCutContext::fileSelection(finderA, otherSelection), 11));
                           return none();
                       },
                       StateKind::armed, std::nullopt, true},
        TransitionCase{"ArmedKeptInADestinationOfTheSameFileManager", Start::armed,
                       [](Fixture& f) {
                           f.machine.observe(destinationA());
                           return none();
                       },
                       StateKind::armed, std::nullopt, true},
        TransitionCase{"ArmedDroppedInText", Start::armed,
                       [](Fixture& f) {
                           f.machine.observe(allowed(FinderCutContext::text(), 11));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"ArmedDroppedInARestartedFileManager", Start::armed,
                       [](Fixture& f) {
                           f.machine.observe(
                               allowed(FinderCutContext::destination(finderARestarted), 11));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"ArmedDroppedOnAnotherChangeCount", Start::armed,
                       [](Fixture& f) {
                           f.machine.observe(destinationA(12));
                           return none();
                       },
                       StateKind::idle, std::nullopt},
        TransitionCase{"InvalidateDropsTheArmedCopy", Start::armed,
                       [](Fixture& f) {
                           f.machine.invalidate();
                           return none();
                       },
                       StateKind::idle, std::nullopt}),
    test::CaseName());

TEST(FinderCutMachineTest, RequestCarriesTheCutsSelectionAndChangeCount) {
    FinderCutMachine machine;
    EXPECT_EQ(machine.state(), FinderCutState::idle());
    const FinderCutEffect effect = machine.cut(allowed(selectionIn(finderA), 42));
    ASSERT_EQ(effect.kind(), EffectKind::copyInFinder);
    const FinderCopyRequest& request = *effect.request();
    EXPECT_EQ(request.finder(), finderA);
    EXPECT_EQ(request.selectionIdentity(), selection);
    EXPECT_EQ(request.initialChangeCount(), 42);
    EXPECT_FALSE(request.generation().isNull());
    EXPECT_EQ(machine.state(), FinderCutState::awaitingCopy(request));
}

TEST(FinderCutMachineTest, TwoCutsOfTheSameSelectionMakeDistinctRequests) {
    FinderCutMachine machine;
    const FinderCutEnvironment environment = allowed(selectionIn(finderA), 5);
    const FinderCopyRequest first = *machine.cut(environment).request();
    const FinderCopyRequest second = *machine.cut(environment).request();
    EXPECT_NE(first, second);
    EXPECT_NE(first.generation(), second.generation());
}

} // namespace
} // namespace vellomira
