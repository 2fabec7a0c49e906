#include "Platform/FinderKeys/FinderKeysFeature.h"

#include "Platform/FinderCut/FinderDesk.h"
#include "Platform/FinderKeys/FinderKeysError.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using test::FinderDesk;
using View = MemoryFileManager::View;
using Focus = MemoryFileManager::Focus;

const QUuid firstRun = QUuid::fromString(QStringLiteral("{33333333-3333-3333-3333-333333333333}"));
const QUuid secondRun = QUuid::fromString(QStringLiteral("{44444444-4444-4444-4444-444444444444}"));

QString inDocuments(const char* name) {
    return FinderDesk::documents + QLatin1Char('/') + QString::fromLatin1(name);
}

class FinderKeysFeatureTest : public ::testing::Test {
protected:
    FinderKeysFeatureTest() : feature(makeFeature(desk.hosts())) {}

    std::unique_ptr<FinderKeysFeature> makeFeature(FinderHosts hosts) {
        return std::make_unique<FinderKeysFeature>(
            std::move(hosts), [this](const QUuid& run) { failures.append(run); });
    }

    void start(const QUuid& run = firstRun) {
        feature->start(run);
        desk.settle();
    }

    // What the utility posted, as (key-down code, flags), each checked for its marker, its
    // target and a key-up right after it.
    QList<std::pair<std::int64_t, std::uint64_t>> posted() const {
        QList<std::pair<std::int64_t, std::uint64_t>> keys;
        const auto& events = desk.poster->posted();
        for (qsizetype i = 0; i < events.size(); i += 2) {
            EXPECT_EQ(events[i].type, InputEventType::keyDown);
            EXPECT_EQ(events[i].marker, FinderKeysFeature::marker);
            EXPECT_EQ(events[i].targetProcessID, FinderDesk::finderProcess);
            EXPECT_LT(i + 1, events.size());
            if (i + 1 < events.size()) {
                EXPECT_EQ(events[i + 1].type, InputEventType::keyUp);
                EXPECT_EQ(events[i + 1].keyCode, events[i].keyCode);
            }
            keys.append({events[i].keyCode, events[i].flags});
        }
        return keys;
    }

    FinderDesk desk;
    QList<QUuid> failures;
    std::unique_ptr<FinderKeysFeature> feature;
};

struct KeyCase {
    const char* name;
    std::int64_t keyCode;
    std::uint64_t flags;
    std::int64_t postedCode;
    std::uint64_t postedFlags;
    std::function<void(FinderDesk&)> check;
};

class FinderKeysActionTest : public FinderKeysFeatureTest,
                             public ::testing::WithParamInterface<KeyCase> {};

// The key never reaches the file manager; its own key for the action does, and it acts.
TEST_P(FinderKeysActionTest, TakesTheKeyOverAndHasTheFileManagerAct) {
    const KeyCase& c = GetParam();
    desk.finder->setView(View::list);
    start();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_FALSE(desk.keyDown(c.keyCode, c.flags));
    EXPECT_FALSE(desk.keyUp(c.keyCode, c.flags));
    desk.settle();
    EXPECT_EQ(posted(),
              (QList<std::pair<std::int64_t, std::uint64_t>>{{c.postedCode, c.postedFlags}}));
    ASSERT_EQ(desk.finder->received().size(), 1);
    EXPECT_EQ(desk.finder->received().front().keyCode, c.postedCode);
    c.check(desk);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FinderKeysActionTest,
    ::testing::Values(
        KeyCase{"ReturnOpens", FinderDesk::keyReturn, 0, FinderDesk::keyDownArrow,
                FinderDesk::command,
                [](FinderDesk& desk) {
                    EXPECT_EQ(desk.finder->opened(), QStringList{inDocuments("a.txt")});
                }},
        KeyCase{"KeypadEnterOpens", FinderDesk::keypadEnter, InputEventFlags::numericPad,
                FinderDesk::keyDownArrow, FinderDesk::command,
                [](FinderDesk& desk) {
                    EXPECT_EQ(desk.finder->opened(), QStringList{inDocuments("a.txt")});
                }},
        KeyCase{"F2Renames", FinderDesk::keyF2, InputEventFlags::secondaryFn, FinderDesk::keyReturn,
                0,
                [](FinderDesk& desk) { EXPECT_EQ(desk.finder->focusedPart(), Focus::nameField); }},
        KeyCase{"ForwardDeleteTrashes", FinderDesk::keyForwardDelete, InputEventFlags::secondaryFn,
                51, FinderDesk::command,
                [](FinderDesk& desk) {
                    EXPECT_FALSE(desk.finder->exists(inDocuments("a.txt")));
                    EXPECT_EQ(desk.finder->contents(desk.finder->trash()),
                              QStringList{QStringLiteral("a.txt")});
                }}),
    test::CaseName());

TEST_F(FinderKeysFeatureTest, OnlyTheKeysTheUserEnabledAreTakenOver) {
    start();
    feature->setEnabledKeys({FinderKey::f2, FinderKey::delete_});
    desk.select({QStringLiteral("a.txt")});
    // Return is the file manager's own again: it starts renaming.
    EXPECT_TRUE(desk.press(FinderDesk::keyReturn));
    EXPECT_EQ(desk.finder->focusedPart(), Focus::nameField);
    desk.settle();
    EXPECT_TRUE(posted().isEmpty());
    EXPECT_EQ(feature->enabledKeys(), (std::set<FinderKey>{FinderKey::f2, FinderKey::delete_}));
}

TEST_F(FinderKeysFeatureTest, NothingIsTakenOverWhileANameIsBeingEdited) {
    start();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_FALSE(desk.press(FinderDesk::keyF2, InputEventFlags::secondaryFn));
    desk.settle();
    EXPECT_EQ(desk.finder->focusedPart(), Focus::nameField);
    desk.wait(1.0);
    // Typing in the name: the keys are the text field's.
    EXPECT_TRUE(desk.press(FinderDesk::keyForwardDelete, InputEventFlags::secondaryFn));
    EXPECT_TRUE(desk.press(FinderDesk::keyF2, InputEventFlags::secondaryFn));
    EXPECT_TRUE(desk.press(FinderDesk::keyReturn));
    desk.settle();
    EXPECT_EQ(desk.finder->focusedPart(), Focus::fileView);
    EXPECT_TRUE(desk.finder->exists(inDocuments("a.txt")));
    EXPECT_EQ(posted().size(), 1);
}

TEST_F(FinderKeysFeatureTest, NothingIsTakenOverWithoutASelectionOrInAnotherApplication) {
    start();
    EXPECT_TRUE(desk.press(FinderDesk::keyReturn));
    desk.select({QStringLiteral("a.txt")});
    desk.applications->bringToFront(FinderDesk::editorProcess);
    desk.settle();
    EXPECT_TRUE(desk.press(FinderDesk::keyReturn));
    EXPECT_TRUE(desk.press(FinderDesk::keyForwardDelete));
    desk.settle();
    EXPECT_TRUE(posted().isEmpty());
}

TEST_F(FinderKeysFeatureTest, AStaleReadingLetsTheKeyPass) {
    start();
    desk.select({QStringLiteral("a.txt")});
    // Older than its limit: the reads after it never came back.
    desk.scheduler->advance(2.6);
    EXPECT_TRUE(desk.press(FinderDesk::keyF2));
    desk.settle();

    // Read before the latest notification.
    desk.finder->focus(Focus::fileView);
    desk.settle();
    desk.finder->select({QStringLiteral("b.txt")});
    desk.scheduler->runPending();
    EXPECT_TRUE(desk.press(FinderDesk::keyF2));
    desk.settle();

    EXPECT_TRUE(posted().isEmpty());
}

TEST_F(FinderKeysFeatureTest, AHeldKeyActsOnceAndItsRepeatsAndReleaseAreSwallowed) {
    start();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_FALSE(desk.keyDown(FinderDesk::keyReturn));
    EXPECT_FALSE(desk.keyDown(FinderDesk::keyReturn, 0, true));
    EXPECT_FALSE(desk.keyDown(FinderDesk::keyReturn, 0, true));
    EXPECT_FALSE(desk.keyUp(FinderDesk::keyReturn));
    EXPECT_TRUE(desk.keyUp(FinderDesk::keyReturn));
    desk.settle();
    EXPECT_EQ(desk.finder->opened(), QStringList{inDocuments("a.txt")});
}

TEST_F(FinderKeysFeatureTest, TabEscapeAndShortcutsMakeTheNextKeyWaitForAFreshReading) {
    start();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_TRUE(desk.press(FinderDesk::keyTab));
    EXPECT_TRUE(desk.press(FinderDesk::keyF2));
    EXPECT_TRUE(desk.press(FinderDesk::keyC, FinderDesk::command));
    EXPECT_TRUE(desk.press(FinderDesk::keyF2));
    desk.wait(0.15);
    EXPECT_FALSE(desk.press(FinderDesk::keyF2));
    desk.settle();
    EXPECT_EQ(posted().size(), 1);
}

struct TrashCancel {
    const char* name;
    std::function<void(FinderDesk&)> interrupt;
};

class FinderKeysTrashTest : public FinderKeysFeatureTest,
                            public ::testing::WithParamInterface<TrashCancel> {};

// A move to the Trash waits for the selection to be read again; anything the user does first
// cancels it, and then nothing is trashed.
TEST_P(FinderKeysTrashTest, AnythingBeforeTheRecheckCancelsTheMoveToTheTrash) {
    start();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_FALSE(desk.press(FinderDesk::keyForwardDelete, InputEventFlags::secondaryFn));
    GetParam().interrupt(desk);
    desk.settle();
    EXPECT_TRUE(desk.finder->exists(inDocuments("a.txt")));
    EXPECT_TRUE(posted().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Interruptions, FinderKeysTrashTest,
    ::testing::Values(
        TrashCancel{"AClick", [](FinderDesk& desk) { desk.click(); }},
        TrashCancel{"AnyKey", [](FinderDesk& desk) { desk.press(0); }},
        TrashCancel{"AClickInAnotherApplication",
                    [](FinderDesk& desk) {
                        desk.applications->bringToFront(FinderDesk::editorProcess);
                        desk.click(InputEventType::rightMouseDown);
                    }},
        TrashCancel{"AnotherSelection",
                    [](FinderDesk& desk) { desk.finder->select({QStringLiteral("b.txt")}); }},
        // The re-check found the same selection; the click comes before the keys go out.
        TrashCancel{"AClickAfterTheRecheck",
                    [](FinderDesk& desk) {
                        desk.queues->drainAll();
                        desk.click();
                    }}),
    test::CaseName());

TEST_F(FinderKeysFeatureTest, TheRepeatOfAKeyTakenOverLeavesTheMoveToTheTrash) {
    start();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_FALSE(desk.keyDown(FinderDesk::keyForwardDelete));
    EXPECT_FALSE(desk.keyDown(FinderDesk::keyForwardDelete, 0, true));
    EXPECT_FALSE(desk.keyUp(FinderDesk::keyForwardDelete));
    desk.settle();
    EXPECT_FALSE(desk.finder->exists(inDocuments("a.txt")));
}

TEST_F(FinderKeysFeatureTest, KeysPostedByTheUtilityPassItsOwnTap) {
    start();
    desk.select({QStringLiteral("a.txt")});
    InputEvent own = desk.keyEvent(InputEventType::keyDown, FinderDesk::keyF2, 0);
    own.marker = FinderKeysFeature::marker;
    EXPECT_TRUE(desk.send(own));
}

TEST_F(FinderKeysFeatureTest, AfterARestartTheReleaseOfAKeyTakenOverPasses) {
    start();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_FALSE(desk.keyDown(FinderDesk::keyReturn));
    feature->stop();
    feature->stop();
    EXPECT_EQ(desk.taps->count(EventTaps::Option::active), 0);
    start(secondRun);
    EXPECT_TRUE(desk.keyUp(FinderDesk::keyReturn));
}

TEST_F(FinderKeysFeatureTest, ATapTheSystemSwitchedOffIsRestartedAtMostOncePerMinute) {
    start();
    desk.taps->disableAll(EventTaps::Option::active, InputEventType::tapDisabledByTimeout);
    EXPECT_TRUE(feature->isRunning());
    EXPECT_EQ(desk.taps->enabledCount(EventTaps::Option::active), 1);
    desk.settle();
    desk.select({QStringLiteral("a.txt")});
    EXPECT_FALSE(desk.press(FinderDesk::keyReturn));

    desk.wait(10.0);
    desk.taps->disableAll(EventTaps::Option::active, InputEventType::tapDisabledByTimeout);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(desk.taps->count(EventTaps::Option::active), 0);
    EXPECT_EQ(failures, QList<QUuid>{firstRun});

    start(secondRun);
    desk.taps->disableAll(EventTaps::Option::active, InputEventType::tapDisabledByUserInput);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(failures, (QList<QUuid>{firstRun, secondRun}));
}

TEST_F(FinderKeysFeatureTest, LosingThePermissionStopsTheRunAndReportsIt) {
    start();
    desk.system->trusted = false;
    desk.wait(1.0);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(failures, QList<QUuid>{firstRun});
}

TEST_F(FinderKeysFeatureTest, AStartThatFailsLeavesNothingRunning) {
    const auto startError = [this]() -> std::optional<FinderKeysError::Kind> {
        try {
            feature->start(firstRun);
        } catch (const FinderKeysError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    desk.system->trusted = false;
    EXPECT_EQ(startError(), FinderKeysError::Kind::permission);
    desk.system->trusted = true;
    desk.taps->setRefusing(true);
    EXPECT_EQ(startError(), FinderKeysError::Kind::eventTap);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(desk.applications->observationCount(), 0);
    EXPECT_EQ(feature->descriptor().id, u"finder-keys");
    EXPECT_EQ(feature->unavailableReason(), std::nullopt);

    FinderHosts withoutTree = desk.hosts();
    withoutTree.accessibility = nullptr;
    feature = makeFeature(withoutTree);
    EXPECT_EQ(feature->unavailableReason(),
              QStringLiteral("Necesita Finder, que solo existe en macOS. En Linux, tu gestor de "
                             "archivos ya abre con Enter, renombra con F2 y manda a la Papelera "
                             "con Supr."));
    desk.taps->setRefusing(false);
    EXPECT_EQ(startError(), FinderKeysError::Kind::unavailable);
    EXPECT_EQ(desk.taps->count(EventTaps::Option::active), 0);
}

} // namespace
} // namespace vellomira
