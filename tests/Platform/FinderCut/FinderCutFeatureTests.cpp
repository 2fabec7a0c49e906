#include "Platform/FinderCut/FinderCutFeature.h"

#include "Features/FinderCut/FinderCutError.h"
#include "Host/Memory/MemoryBundleResources.h"
#include "Platform/ClipboardHistory/ClipboardPasteMarker.h"
#include "Platform/FinderCut/FinderCutRuntimePolicy.h"
#include "Platform/FinderCut/FinderDesk.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using test::FinderDesk;
using Activity = FinderCutActivity;

const QUuid firstRun = QUuid::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
const QUuid secondRun = QUuid::fromString(QStringLiteral("{22222222-2222-2222-2222-222222222222}"));

QString inDocuments(const char* name) {
    return FinderDesk::documents + QLatin1Char('/') + QString::fromLatin1(name);
}
QString onDesktop(const char* name) {
    return FinderDesk::desktop + QLatin1Char('/') + QString::fromLatin1(name);
}

class FinderCutFeatureTest : public ::testing::Test {
protected:
    FinderCutFeatureTest() : feature(makeFeature(desk.hosts())) {}

    std::unique_ptr<FinderCutFeature> makeFeature(FinderHosts hosts) {
        return std::make_unique<FinderCutFeature>(
            std::move(hosts), [this](Activity activity) { activities.append(activity); },
            [this](const QUuid& run) { failures.append(run); });
    }

    void start(const QUuid& run = firstRun) {
        feature->start(run);
        desk.settle();
    }

    // ⌘X on a.txt and b.txt in Documents, proven and armed.
    void cutTwoFiles() {
        desk.select({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        ASSERT_FALSE(desk.press(FinderDesk::keyX, FinderDesk::command));
        desk.settle();
        ASSERT_EQ(feature->activity(), Activity::ready);
    }

    void goToDesktop() {
        desk.finder->goTo(FinderDesk::desktop);
        desk.settle();
    }

    // Key-downs that reached the file manager, as (code, flags).
    QList<std::pair<std::int64_t, std::uint64_t>> finderKeys() const {
        QList<std::pair<std::int64_t, std::uint64_t>> keys;
        for (const InputEvent& event : desk.finder->received()) {
            keys.append({event.keyCode, event.flags});
        }
        return keys;
    }

    FinderDesk desk;
    QList<Activity> activities;
    QList<QUuid> failures;
    std::unique_ptr<FinderCutFeature> feature;
};

TEST_F(FinderCutFeatureTest, CutInOneFolderAndPasteInAnotherMovesTheFiles) {
    start();
    EXPECT_EQ(feature->descriptor().id, u"finder-cut");
    EXPECT_EQ(desk.taps->enabledCount(EventTaps::Option::active), 1);
    desk.select({QStringLiteral("a.txt"), QStringLiteral("b.txt")});

    // The cut is the utility's: the file manager never sees the key, it copies instead.
    EXPECT_FALSE(desk.keyDown(FinderDesk::keyX, FinderDesk::command));
    EXPECT_EQ(feature->activity(), Activity::preparing);
    EXPECT_FALSE(desk.keyUp(FinderDesk::keyX, FinderDesk::command));
    desk.finder->setCopyDelay(0.05);
    desk.settle();
    EXPECT_EQ(feature->activity(), Activity::ready);
    EXPECT_TRUE(feature->hasPendingCut());
    EXPECT_EQ(desk.pasteboard->contents().size(), 2u);

    goToDesktop();
    EXPECT_FALSE(desk.press(FinderDesk::keyV, FinderDesk::command));
    desk.settle();

    EXPECT_EQ(desk.finder->contents(FinderDesk::desktop),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(desk.finder->contents(FinderDesk::documents), QStringList{QStringLiteral("c.txt")});
    EXPECT_TRUE(finderKeys().isEmpty());
    EXPECT_EQ(desk.finder->pressed(),
              (QStringList{QStringLiteral("_NS:8"), QStringLiteral("_NS:38")}));
    EXPECT_EQ(activities, (QList<Activity>{Activity::preparing, Activity::ready, Activity::idle}));
    EXPECT_EQ(feature->cancelledOperations(), 0);
    EXPECT_TRUE(failures.isEmpty());

    // The next paste is the file manager's own again.
    EXPECT_TRUE(desk.press(FinderDesk::keyV, FinderDesk::command));
}

TEST_F(FinderCutFeatureTest, TheKeyTakenOverIsSwallowedUntilItsRelease) {
    start();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_FALSE(desk.keyDown(FinderDesk::keyX, FinderDesk::command));
    EXPECT_FALSE(desk.keyDown(FinderDesk::keyX, FinderDesk::command, true));
    EXPECT_FALSE(desk.keyUp(FinderDesk::keyX, FinderDesk::command));
    EXPECT_TRUE(desk.keyUp(FinderDesk::keyX, FinderDesk::command));
    // A key-up of a key never taken over passes.
    EXPECT_TRUE(desk.keyUp(FinderDesk::keyV, FinderDesk::command));
}

struct Cancel {
    const char* name;
    std::function<void(FinderDesk&, FinderCutFeature&)> act;
};

class FinderCutCancelTest : public FinderCutFeatureTest,
                            public ::testing::WithParamInterface<Cancel> {};

// After a cancellation the paste is the file manager's own: it copies, nothing moves.
TEST_P(FinderCutCancelTest, APendingCutCanBeCancelled) {
    start();
    cutTwoFiles();
    goToDesktop();
    GetParam().act(desk, *feature);
    desk.settle();
    EXPECT_EQ(feature->activity(), Activity::idle);
    EXPECT_FALSE(feature->hasPendingCut());

    EXPECT_TRUE(desk.press(FinderDesk::keyV, FinderDesk::command));
    desk.settle();
    EXPECT_TRUE(desk.finder->exists(inDocuments("a.txt")));
    EXPECT_TRUE(desk.finder->exists(onDesktop("a.txt")));
    EXPECT_EQ(desk.finder->pressed(), QStringList{QStringLiteral("_NS:8")});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FinderCutCancelTest,
    ::testing::Values(
        Cancel{"Escape", [](FinderDesk& desk,
                            FinderCutFeature&) { EXPECT_TRUE(desk.press(FinderDesk::keyEscape)); }},
        Cancel{"CommandC",
               [](FinderDesk& desk, FinderCutFeature&) {
                   EXPECT_TRUE(desk.press(FinderDesk::keyC, FinderDesk::command));
               }},
        Cancel{"OptionV",
               [](FinderDesk& desk, FinderCutFeature&) {
                   EXPECT_TRUE(desk.press(FinderDesk::keyV, InputEventFlags::alternate));
               }},
        Cancel{"TheWindowsButton",
               [](FinderDesk&, FinderCutFeature& feature) { feature.cancelPendingCut(); }},
        Cancel{"AnotherCopy",
               [](FinderDesk& desk, FinderCutFeature&) {
                   desk.pasteboard->copy({{{QStringLiteral("public.utf8-plain-text"), "hola"}}});
                   desk.wait(1.0);
                   desk.pasteboard->copy({{{QStringLiteral("public.file-url"),
                                            "file:///Users/ana/Documents/a.txt"}}});
               }},
        Cancel{"EditingAName",
               [](FinderDesk& desk, FinderCutFeature&) {
                   desk.finder->goTo(FinderDesk::documents);
                   desk.finder->select({QStringLiteral("c.txt")});
                   desk.finder->focus(MemoryFileManager::Focus::nameField);
                   desk.settle();
                   desk.finder->focus(MemoryFileManager::Focus::fileView);
                   desk.finder->goTo(FinderDesk::desktop);
               }}),
    test::CaseName());

TEST_F(FinderCutFeatureTest, APasteAfterSomethingElseWasCopiedIsTheFileManagersOwn) {
    start();
    cutTwoFiles();
    goToDesktop();
    // Another program copies the same files again, and the paste comes before any refresh.
    desk.pasteboard->copy(desk.pasteboard->contents());
    EXPECT_TRUE(desk.press(FinderDesk::keyV, FinderDesk::command));
    EXPECT_EQ(feature->activity(), Activity::idle);
    desk.settle();
    EXPECT_TRUE(desk.finder->exists(inDocuments("a.txt")));
    EXPECT_TRUE(desk.finder->exists(onDesktop("a.txt")));
}

TEST_F(FinderCutFeatureTest, ACutOnASnapshotOlderThanItsLimitIsTheFileManagersOwn) {
    start();
    desk.select({QStringLiteral("a.txt")});
    // The file manager stops answering: the inspections after this one never come back.
    desk.scheduler->advance(2.6);
    EXPECT_TRUE(desk.press(FinderDesk::keyX, FinderDesk::command));
    EXPECT_EQ(finderKeys().size(), 1);
    desk.settle();
    EXPECT_TRUE(desk.finder->pressed().isEmpty());
    EXPECT_EQ(feature->activity(), Activity::idle);
}

TEST_F(FinderCutFeatureTest, ACutRightAfterTheSelectionChangedIsTheFileManagersOwn) {
    start();
    desk.select({QStringLiteral("a.txt")});
    // The notification arrived, its inspection has not come back yet.
    desk.finder->select({QStringLiteral("b.txt")});
    desk.scheduler->runPending();
    EXPECT_TRUE(desk.press(FinderDesk::keyX, FinderDesk::command));
    desk.settle();
    EXPECT_TRUE(desk.finder->pressed().isEmpty());
}

TEST_F(FinderCutFeatureTest, ACutWithNothingSelectedChangesNothing) {
    start();
    cutTwoFiles();
    desk.select({});
    EXPECT_TRUE(desk.press(FinderDesk::keyX, FinderDesk::command));
    EXPECT_EQ(feature->activity(), Activity::ready);
}

TEST_F(FinderCutFeatureTest, OtherKeysAndClicksDropWhatWasSeenButNotTheCut) {
    start();
    cutTwoFiles();
    goToDesktop();
    // ⌘⇧X is not a cut: it passes, and what was read of the window is dropped.
    EXPECT_TRUE(desk.press(FinderDesk::keyX, FinderDesk::command | InputEventFlags::shift));
    EXPECT_EQ(feature->activity(), Activity::ready);
    // So the paste right after cannot be trusted, and is the file manager's own.
    EXPECT_TRUE(desk.press(FinderDesk::keyV, FinderDesk::command));
    EXPECT_EQ(feature->activity(), Activity::idle);

    desk.finder->goTo(FinderDesk::documents);
    desk.select({QStringLiteral("c.txt")});
    EXPECT_FALSE(desk.press(FinderDesk::keyX, FinderDesk::command));
    desk.settle();
    goToDesktop();
    EXPECT_TRUE(desk.click());
    EXPECT_TRUE(desk.click(InputEventType::scrollWheel));
    EXPECT_EQ(feature->activity(), Activity::ready);
    // Once the window was read again, the paste moves.
    desk.wait(1.0);
    EXPECT_FALSE(desk.press(FinderDesk::keyV, FinderDesk::command));
    desk.settle();
    EXPECT_TRUE(desk.finder->exists(onDesktop("c.txt")));
    EXPECT_FALSE(desk.finder->exists(inDocuments("c.txt")));
}

TEST_F(FinderCutFeatureTest, AClickWhileTheCopyIsMadeCancelsIt) {
    start();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_FALSE(desk.press(FinderDesk::keyX, FinderDesk::command));
    desk.click();
    desk.settle();
    EXPECT_TRUE(desk.finder->pressed().isEmpty());
    EXPECT_EQ(feature->activity(), Activity::idle);
    EXPECT_EQ(feature->cancelledOperations(), 1);
    EXPECT_EQ(activities, (QList<Activity>{Activity::preparing, Activity::idle}));
}

TEST_F(FinderCutFeatureTest, AClickAfterThePressLeavesTheCopyButNotTheCut) {
    start();
    desk.select({QStringLiteral("a.txt")});
    desk.finder->setOnPress([this](const QString&) { desk.click(); });
    EXPECT_FALSE(desk.press(FinderDesk::keyX, FinderDesk::command));
    desk.settle();
    EXPECT_EQ(desk.finder->pressed(), QStringList{QStringLiteral("_NS:8")});
    EXPECT_EQ(feature->activity(), Activity::idle);
    EXPECT_EQ(feature->cancelledOperations(), 1);
}

TEST_F(FinderCutFeatureTest, AKeyMayOvertakeAnInspectionButNotAnOperation) {
    start();
    desk.select({QStringLiteral("a.txt")});
    // The one-second refresh has sent an inspection that has not come back.
    desk.scheduler->advance(1.0);
    EXPECT_FALSE(desk.press(FinderDesk::keyX, FinderDesk::command));
    // While the copy is being made, a second cut cannot be trusted and drops the first.
    EXPECT_TRUE(desk.press(FinderDesk::keyX, FinderDesk::command));
    EXPECT_EQ(feature->activity(), Activity::idle);
    desk.settle();
    EXPECT_EQ(feature->activity(), Activity::idle);
    EXPECT_EQ(feature->cancelledOperations(), 1);
}

TEST_F(FinderCutFeatureTest, TheHistorysPasteAndTheUtilitysOwnEventsPassUntouched) {
    start();
    cutTwoFiles();
    goToDesktop();
    for (const std::int64_t marker :
         {ClipboardPasteMarker::value, FinderCutRuntimePolicy::finderCutMarker}) {
        InputEvent paste =
            desk.keyEvent(InputEventType::keyDown, FinderDesk::keyV, FinderDesk::command);
        paste.marker = marker;
        EXPECT_TRUE(desk.send(paste));
        EXPECT_EQ(feature->activity(), Activity::ready);
    }
}

TEST_F(FinderCutFeatureTest, KeysInOtherApplicationsPass) {
    start();
    desk.select({QStringLiteral("a.txt")});
    desk.applications->bringToFront(FinderDesk::editorProcess);
    desk.settle();
    EXPECT_TRUE(desk.press(FinderDesk::keyX, FinderDesk::command));
    desk.settle();
    EXPECT_TRUE(desk.finder->pressed().isEmpty());
}

TEST_F(FinderCutFeatureTest, APasteAfterTheFileManagerRestartedIsItsOwn) {
    start();
    cutTwoFiles();
    desk.finder->quit();
    desk.settle();
    EXPECT_EQ(feature->activity(), Activity::idle);
    desk.finder->launch(FinderDesk::finderProcess);
    desk.finder->bringToFront();
    goToDesktop();
    EXPECT_TRUE(desk.press(FinderDesk::keyV, FinderDesk::command));
    desk.settle();
    EXPECT_TRUE(desk.finder->exists(inDocuments("a.txt")));
}

TEST_F(FinderCutFeatureTest, ATapTheSystemSwitchedOffIsRestartedAtMostOncePerMinute) {
    start();
    desk.taps->disableAll(EventTaps::Option::active, InputEventType::tapDisabledByTimeout);
    EXPECT_TRUE(feature->isRunning());
    EXPECT_EQ(desk.taps->count(EventTaps::Option::active), 1);
    EXPECT_EQ(desk.taps->enabledCount(EventTaps::Option::active), 1);
    desk.settle();
    cutTwoFiles();

    desk.wait(30.0);
    desk.taps->disableAll(EventTaps::Option::active, InputEventType::tapDisabledByTimeout);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(desk.taps->count(EventTaps::Option::active), 0);
    EXPECT_EQ(failures, QList<QUuid>{firstRun});
    EXPECT_EQ(feature->activity(), Activity::idle);

    // A minute after the last restart, a new run may restart again.
    start(secondRun);
    desk.wait(31.0);
    desk.taps->disableAll(EventTaps::Option::active, InputEventType::tapDisabledByTimeout);
    EXPECT_TRUE(feature->isRunning());
    desk.taps->disableAll(EventTaps::Option::active, InputEventType::tapDisabledByUserInput);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(failures, (QList<QUuid>{firstRun, secondRun}));
}

TEST_F(FinderCutFeatureTest, LosingThePermissionStopsTheRunAndReportsIt) {
    start();
    cutTwoFiles();
    desk.system->trusted = false;
    desk.wait(1.0);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(failures, QList<QUuid>{firstRun});
    EXPECT_EQ(desk.taps->count(EventTaps::Option::active), 0);
    EXPECT_EQ(feature->activity(), Activity::idle);
}

TEST_F(FinderCutFeatureTest, WorkOfAnEarlierRunChangesNothing) {
    start();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_FALSE(desk.press(FinderDesk::keyX, FinderDesk::command));
    feature->stop();
    feature->stop();
    start(secondRun);
    desk.wait(1.0);
    EXPECT_TRUE(desk.finder->pressed().isEmpty());
    EXPECT_EQ(feature->activity(), Activity::idle);

    // The new run works.
    cutTwoFiles();
}

class FinderCutStartTest : public FinderCutFeatureTest {};

TEST_F(FinderCutStartTest, AStartThatFailsLeavesNothingRunning) {
    const auto startError = [this](const QUuid& run) -> std::optional<FinderCutError::Kind> {
        try {
            feature->start(run);
        } catch (const FinderCutError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    desk.system->trusted = false;
    EXPECT_EQ(startError(firstRun), FinderCutError::Kind::permission);
    desk.system->trusted = true;
    desk.taps->setRefusing(true);
    EXPECT_EQ(startError(firstRun), FinderCutError::Kind::eventTap);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(desk.applications->observationCount(), 0);
    feature->stop();

    FinderHosts missing = desk.hosts();
    missing.finderBundlePath = FinderDesk::bundlePath() + QStringLiteral("/none");
    feature = makeFeature(missing);
    desk.taps->setRefusing(false);
    EXPECT_EQ(startError(firstRun), FinderCutError::Kind::unavailable);
    EXPECT_EQ(desk.taps->count(EventTaps::Option::active), 0);
}

TEST_F(FinderCutStartTest, RestartsWithTheTitlesReadAtStart) {
    MemoryBundleResources bundles;
    const QString path = QStringLiteral("/System/Library/CoreServices/Finder.app");
    bundles.addBundle(path, {QStringLiteral("en")});
    bundles.setResource(
        path, QStringLiteral("en"), QStringLiteral("LocalizableMerged.strings"),
        test::readFixture(QStringLiteral("FinderCut/Finder.app/Contents/Resources/en.lproj/"
                                         "LocalizableMerged.strings")));
    FinderHosts hosts = desk.hosts();
    hosts.bundles = std::make_shared<MemoryBundleResources>(bundles);
    hosts.finderBundlePath = path;
    feature = makeFeature(hosts);
    start();
    std::static_pointer_cast<MemoryBundleResources>(hosts.bundles)
        ->failReading(path, QStringLiteral("en"), QStringLiteral("LocalizableMerged.strings"));
    desk.taps->disableAll(EventTaps::Option::active, InputEventType::tapDisabledByTimeout);
    EXPECT_TRUE(feature->isRunning());
    desk.settle();
    cutTwoFiles();
}

TEST_F(FinderCutStartTest, SaysWhyItCannotBeUsedWithoutTheFileManager) {
    EXPECT_EQ(feature->unavailableReason(), std::nullopt);
    const QString reason = QStringLiteral(
        "Necesita Finder, que solo existe en macOS. En Linux, tu gestor de archivos ya corta y "
        "mueve con Ctrl+X y Ctrl+V.");

    FinderHosts withoutTree = desk.hosts();
    withoutTree.accessibility = nullptr;
    withoutTree.finderBundlePath = FinderCommandNames::defaultBundlePath;
    feature = makeFeature(withoutTree);
    EXPECT_EQ(feature->unavailableReason(), reason);
    EXPECT_THROW(feature->start(firstRun), FinderCutError);
    EXPECT_FALSE(feature->isRunning());

    FinderHosts noBundle = desk.hosts();
    noBundle.finderBundlePath = FinderCommandNames::defaultBundlePath;
    EXPECT_EQ(makeFeature(noBundle)->unavailableReason(), reason);
}

} // namespace
} // namespace vellomira
