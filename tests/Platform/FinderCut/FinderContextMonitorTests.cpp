#include "Platform/FinderCut/FinderContextMonitor.h"

#include "Platform/ClipboardHistory/ClipboardPasteMarker.h"
#include "Platform/FinderCut/FinderCutRuntimePolicy.h"
#include "Platform/FinderCut/FinderDesk.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using test::FinderDesk;
namespace Policy = FinderCutRuntimePolicy;

class FinderContextMonitorTest : public ::testing::Test {
protected:
    FinderContextMonitorTest() { desk.applications->bringToFront(FinderDesk::editorProcess); }

    QStringList take() { return std::exchange(calls, {}); }

    FinderDesk desk;
    QStringList calls;
    FinderContextMonitor monitor{desk.applications,
                                 desk.finder,
                                 desk.scheduler,
                                 [this] { calls.append(QStringLiteral("refresh")); },
                                 [this] { calls.append(QStringLiteral("leave")); },
                                 [this] { calls.append(QStringLiteral("termination")); }};
};

TEST_F(FinderContextMonitorTest, RefreshesEverySecondOnlyWhileTheFileManagerIsInFront) {
    monitor.start();
    monitor.start();
    EXPECT_EQ(desk.applications->observationCount(), 1);
    EXPECT_EQ(take(), QStringList{QStringLiteral("leave")});
    EXPECT_FALSE(monitor.finderFrontmost());

    desk.finder->bringToFront();
    EXPECT_TRUE(monitor.finderFrontmost());
    EXPECT_EQ(take(), QStringList{QStringLiteral("refresh")});
    EXPECT_EQ(desk.scheduler->activeTimerCount(), 1);
    desk.finder->bringToFront();
    EXPECT_EQ(take(), QStringList{QStringLiteral("refresh")});
    EXPECT_EQ(desk.scheduler->activeTimerCount(), 1);
    desk.scheduler->advance(2.5);
    EXPECT_EQ(take(), (QStringList{QStringLiteral("refresh"), QStringLiteral("refresh")}));

    desk.applications->bringToFront(FinderDesk::editorProcess);
    desk.applications->bringToFront(FinderDesk::editorProcess);
    EXPECT_EQ(take(), (QStringList{QStringLiteral("leave"), QStringLiteral("leave")}));
    EXPECT_EQ(desk.scheduler->activeTimerCount(), 0);
    desk.scheduler->advance(3.0);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(FinderContextMonitorTest, CountsTheWatchedFileManagersNotificationsWhileItIsInFront) {
    desk.finder->bringToFront();
    monitor.start();
    monitor.observe(FinderDesk::finderProcess);
    monitor.observe(FinderDesk::finderProcess);
    EXPECT_EQ(desk.finder->observerCount(), 1);
    take();

    desk.finder->select({QStringLiteral("a.txt")});
    desk.finder->focus(MemoryFileManager::Focus::searchField);
    desk.scheduler->runPending();
    EXPECT_EQ(monitor.revision(), 2u);
    EXPECT_EQ(take(), (QStringList{QStringLiteral("refresh"), QStringLiteral("refresh")}));

    // In the background, what it does is not counted; the observer stays.
    desk.applications->bringToFront(FinderDesk::editorProcess);
    take();
    desk.finder->select({QStringLiteral("b.txt")});
    desk.scheduler->runPending();
    EXPECT_EQ(monitor.revision(), 2u);
    EXPECT_TRUE(take().isEmpty());
    EXPECT_EQ(desk.finder->observerCount(), 1);

    // After stop: no callback, nothing counted, the count kept.
    desk.finder->bringToFront();
    take();
    monitor.stop();
    desk.finder->select({QStringLiteral("c.txt")});
    desk.scheduler->advance(2.0);
    EXPECT_EQ(monitor.revision(), 2u);
    EXPECT_TRUE(take().isEmpty());
    EXPECT_EQ(desk.finder->observerCount(), 0);
    EXPECT_EQ(desk.applications->observationCount(), 0);
    EXPECT_FALSE(monitor.finderFrontmost());
}

TEST_F(FinderContextMonitorTest, TellsOnlyWhenTheFileManagerQuits) {
    desk.finder->bringToFront();
    monitor.start();
    take();
    desk.applications->quit(FinderDesk::editorProcess);
    EXPECT_TRUE(take().isEmpty());

    // Not observed yet: known by its identifier.
    desk.finder->quit();
    EXPECT_EQ(take(), QStringList{QStringLiteral("termination")});
    EXPECT_TRUE(monitor.finderFrontmost());
    EXPECT_EQ(desk.scheduler->activeTimerCount(), 0);

    // Observed: known by its process too, whatever identifier it gives when quitting.
    desk.finder->launch(FinderDesk::finderProcess + 1);
    monitor.observe(FinderDesk::finderProcess + 1);
    EXPECT_EQ(monitor.observedProcessID(), FinderDesk::finderProcess + 1);
    Applications::Application renamed;
    renamed.processID = 77;
    desk.applications->launch(renamed);
    desk.applications->quit(77);
    EXPECT_TRUE(take().isEmpty());
    desk.finder->quit();
    EXPECT_EQ(take(), QStringList{QStringLiteral("termination")});
    EXPECT_EQ(monitor.observedProcessID(), std::nullopt);
    EXPECT_EQ(desk.finder->observerCount(), 0);
}

TEST_F(FinderContextMonitorTest, AnObserverThatCannotBeMadeIsTriedAgainAndANewProcessReplacesIt) {
    desk.finder->bringToFront();
    monitor.start();
    desk.finder->setRefusingObservers(true);
    monitor.observe(FinderDesk::finderProcess);
    EXPECT_EQ(monitor.observedProcessID(), std::nullopt);
    desk.finder->setRefusingObservers(false);
    monitor.observe(FinderDesk::finderProcess);
    EXPECT_EQ(monitor.observedProcessID(), FinderDesk::finderProcess);

    desk.finder->quit();
    desk.finder->launch(FinderDesk::finderProcess + 5);
    desk.finder->bringToFront();
    monitor.observe(FinderDesk::finderProcess + 5);
    EXPECT_EQ(desk.finder->observerCount(), 1);
    take();
    desk.finder->select({QStringLiteral("a.txt")});
    desk.scheduler->runPending();
    EXPECT_EQ(take(), QStringList{QStringLiteral("refresh")});
}

TEST(FinderCutRuntimePolicyTest, PollsOnlyTheFileManager) {
    EXPECT_EQ(Policy::pollingPlan(QStringLiteral("com.apple.finder")),
              (Policy::PollingPlan{1.0, true}));
    EXPECT_EQ(Policy::pollingPlan(QStringLiteral("org.gnome.Nautilus")), std::nullopt);
    EXPECT_EQ(Policy::pollingPlan(std::nullopt), std::nullopt);
    EXPECT_TRUE(Policy::terminationIsFinder(QStringLiteral("com.apple.finder"), 5, 9));
    EXPECT_TRUE(Policy::terminationIsFinder(QStringLiteral("other"), 9, 9));
    EXPECT_FALSE(Policy::terminationIsFinder(QStringLiteral("other"), 9, std::nullopt));
    EXPECT_FALSE(Policy::terminationIsFinder(std::nullopt, 9, 8));
}

TEST(FinderCutRuntimePolicyTest, ASnapshotIsFreshWhileYoungAndBeforeAnyNotification) {
    EXPECT_TRUE(Policy::snapshotIsFresh(100.0, 3, 102.49, 3));
    EXPECT_FALSE(Policy::snapshotIsFresh(100.0, 3, 102.5, 3));
    EXPECT_FALSE(Policy::snapshotIsFresh(100.0, 3, 101.0, 4));
    EXPECT_FALSE(Policy::snapshotIsFresh(100.0, 3, 99.0, 3));
    EXPECT_TRUE(Policy::canAdmitPaste(7, 7));
    EXPECT_FALSE(Policy::canAdmitPaste(7, 8));
}

TEST(FinderCutRuntimePolicyTest, LetsTheHistorysPastePassAndNothingElse) {
    EXPECT_TRUE(Policy::isClipboardHistoryPaste(ClipboardPasteMarker::value));
    EXPECT_FALSE(Policy::isClipboardHistoryPaste(Policy::finderCutMarker));
    EXPECT_FALSE(Policy::isClipboardHistoryPaste(0));
}

struct KeyCase {
    const char* name;
    std::int64_t keyCode;
    std::uint64_t flags;
    Policy::KeyAction expected;
};

class FinderCutKeyActionTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FinderCutKeyActionTest, ClassifiesAKeyInTheFileManager) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(Policy::keyAction(c.keyCode, c.flags, true, true), c.expected);
    EXPECT_EQ(Policy::keyAction(c.keyCode, c.flags, false, true), Policy::KeyAction::pass);
    EXPECT_EQ(Policy::keyAction(c.keyCode, c.flags, true, false), Policy::KeyAction::pass);
}

namespace Flags = InputEventFlags;
using Action = Policy::KeyAction;

INSTANTIATE_TEST_SUITE_P(
    Keys, FinderCutKeyActionTest,
    ::testing::Values(
        KeyCase{"CommandX", 7, Flags::command, Action::cut},
        KeyCase{"CommandXWithCapsLock", 7, Flags::command | Flags::alphaShift, Action::cut},
        KeyCase{"CommandShiftX", 7, Flags::command | Flags::shift, Action::clearContext},
        KeyCase{"ControlCommandX", 7, Flags::command | Flags::control, Action::clearContext},
        KeyCase{"OptionCommandX", 7, Flags::command | Flags::alternate, Action::clearContext},
        KeyCase{"PlainX", 7, 0, Action::clearContext},
        KeyCase{"CommandV", 9, Flags::command, Action::paste},
        KeyCase{"OptionV", 9, Flags::alternate, Action::cancelIntent},
        KeyCase{"OptionCommandV", 9, Flags::alternate | Flags::command, Action::cancelIntent},
        KeyCase{"ShiftCommandV", 9, Flags::shift | Flags::command, Action::clearContext},
        KeyCase{"CommandC", 8, Flags::command, Action::cancelIntent},
        KeyCase{"ShiftCommandC", 8, Flags::command | Flags::shift, Action::cancelIntent},
        KeyCase{"PlainC", 8, 0, Action::clearContext},
        KeyCase{"Escape", 53, 0, Action::cancelIntent},
        KeyCase{"Return", 36, 0, Action::clearContext}),
    test::CaseName());

} // namespace
} // namespace vellomira
