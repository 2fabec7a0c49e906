#include "Core/FeatureController.h"
#include "Core/UnsavedChanges.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Support/RecordingFeature.h"
#include "Support/UnavailableFeature.h"

#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using test::RecordingFeature;
using Start = RecordingFeature::StartBehaviour;
using P = AccessibilityPermission;
using S = FeatureState;

const QString featureID = QStringLiteral("finder-cut");

class ControllerFixture {
public:
    explicit ControllerFixture(bool requiresAccessibility = false)
        : feature(std::make_shared<RecordingFeature>(featureID, requiresAccessibility)),
          preferences(defaults), controller(FeatureRegistry({feature}), preferences) {}

    // Brings the feature into `state` through the controller's own operations, then forgets
    // the calls that took.
    void bringTo(S state) {
        switch (state) {
        case S::disabled:
            break;
        case S::requiresAccessibility:
            preferences.setEnabled(true, featureID);
            controller.reconcile(P::denied);
            break;
        case S::running:
            preferences.setEnabled(true, featureID);
            controller.reconcile(P::granted);
            break;
        case S::failed:
            preferences.setEnabled(true, featureID);
            feature->startBehaviour = Start::throws;
            controller.reconcile(P::granted);
            feature->startBehaviour = Start::succeeds;
            break;
        }
        ASSERT_EQ(controller.state(featureID), state);
        feature->calls.clear();
        feature->startCount = feature->stopCount = 0;
    }

    MemoryUserDefaults defaults;
    std::shared_ptr<RecordingFeature> feature;
    Preferences preferences;
    FeatureController controller;
};

// One row per line of the controller's decision table for a reconcile.
struct ReconcileCase {
    const char* name;
    S before;
    bool enabled;
    bool requiresAccessibility;
    P permission;
    Start start;
    bool reportsFailureDuringStart;
    QStringList calls;
    S after;
    bool runRecorded;
};

class ReconcileTest : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(ReconcileTest, FollowsTheDecisionTable) {
    const ReconcileCase& c = GetParam();
    ControllerFixture f(c.requiresAccessibility);
    f.bringTo(c.before);
    f.preferences.setEnabled(c.enabled, featureID);
    f.feature->startBehaviour = c.start;
    if (c.reportsFailureDuringStart) {
        f.feature->duringStart = [&](const QUuid& runID) {
            f.controller.reportFailure(featureID, runID);
        };
    }

    f.controller.reconcile(c.permission);

    EXPECT_EQ(f.feature->calls, c.calls);
    EXPECT_EQ(f.controller.state(featureID), c.after);
    EXPECT_EQ(f.controller.activeRunID(featureID).has_value(), c.runRecorded);
    if (c.runRecorded) {
        EXPECT_EQ(f.controller.activeRunID(featureID), f.feature->runIDs.last());
    }
}

const QStringList none;
const QStringList stop{QStringLiteral("stop")};
const QStringList start{QStringLiteral("start")};
const QStringList startStop{QStringLiteral("start"), QStringLiteral("stop")};

INSTANTIATE_TEST_SUITE_P(
    Rows, ReconcileTest,
    ::testing::Values(
        ReconcileCase{"OffNeverRan", S::disabled, false, false, P::granted, Start::succeeds, false,
                      stop, S::disabled, false},
        ReconcileCase{"OffWhileRunning", S::running, false, false, P::granted, Start::succeeds,
                      false, stop, S::disabled, false},
        ReconcileCase{"OffWhileFailed", S::failed, false, true, P::denied, Start::succeeds, false,
                      stop, S::disabled, false},
        ReconcileCase{"BlockedDenied", S::disabled, true, true, P::denied, Start::succeeds, false,
                      stop, S::requiresAccessibility, false},
        ReconcileCase{"BlockedNotRequested", S::disabled, true, true, P::notRequested,
                      Start::succeeds, false, stop, S::requiresAccessibility, false},
        ReconcileCase{"BlockedWhileRunning", S::running, true, true, P::denied, Start::succeeds,
                      false, stop, S::requiresAccessibility, false},
        ReconcileCase{"BlockedStaysFailed", S::failed, true, true, P::denied, Start::succeeds,
                      false, stop, S::failed, false},
        ReconcileCase{"FailedIsNotRestarted", S::failed, true, false, P::granted, Start::succeeds,
                      false, none, S::failed, false},
        ReconcileCase{"RunningIsNotRestarted", S::running, true, true, P::granted, Start::succeeds,
                      false, none, S::running, true},
        ReconcileCase{"StartSucceeds", S::disabled, true, false, P::notRequested, Start::succeeds,
                      false, start, S::running, true},
        ReconcileCase{"GrantedStartsHeldBack", S::requiresAccessibility, true, true, P::granted,
                      Start::succeeds, false, start, S::running, true},
        ReconcileCase{"StartThrows", S::disabled, true, false, P::granted, Start::throws, false,
                      startStop, S::failed, false},
        ReconcileCase{"StartLeavesItStopped", S::disabled, true, false, P::granted,
                      Start::returnsNotRunning, false, startStop, S::failed, false},
        // The report stops the feature; the reconcile then finds its run gone and does no more.
        ReconcileCase{"FailureReportedDuringStart", S::disabled, true, false, P::granted,
                      Start::succeeds, true, startStop, S::failed, false},
        ReconcileCase{"FailureReportedDuringFailedStart", S::disabled, true, false, P::granted,
                      Start::throws, true, startStop, S::failed, false}),
    test::CaseName());

TEST(FeatureControllerTest, StateOfUnknownAndUnreconciledFeatures) {
    ControllerFixture f;
    EXPECT_EQ(f.controller.state(QStringLiteral("nope")), std::nullopt);
    EXPECT_EQ(f.controller.state(featureID), S::disabled);
}

TEST(FeatureControllerTest, UnknownIDsFailAndChangeNothing) {
    ControllerFixture f;
    const QString unknown = QStringLiteral("nope");
    try {
        f.controller.setEnabled(true, unknown, P::granted);
        FAIL() << "setEnabled accepted an unknown id";
    } catch (const FeatureRegistryError& error) {
        EXPECT_EQ(error, FeatureRegistryError::unknownID(unknown));
    }
    EXPECT_TRUE(f.defaults.values().empty());
    EXPECT_THROW(f.controller.reportFailure(unknown, QUuid::createUuid()), FeatureRegistryError);
    EXPECT_TRUE(f.feature->calls.isEmpty());
}

TEST(FeatureControllerTest, SetEnabledStoresTheFlagAndReconcilesTheFeature) {
    ControllerFixture f;
    f.controller.setEnabled(true, featureID, P::granted);
    EXPECT_EQ(f.defaults.boolValue(QStringLiteral("vellomira.features.finder-cut.enabled")), true);
    EXPECT_EQ(f.controller.state(featureID), S::running);

    f.controller.setEnabled(false, featureID, P::granted);
    EXPECT_EQ(f.defaults.boolValue(QStringLiteral("vellomira.features.finder-cut.enabled")), false);
    EXPECT_EQ(f.controller.state(featureID), S::disabled);
    EXPECT_FALSE(f.feature->isRunning());
}

TEST(FeatureControllerTest, AFeatureThatCannotRunHereIsNeverStartedNorMarkedFailed) {
    MemoryUserDefaults defaults;
    Preferences preferences(defaults);
    auto feature = std::make_shared<test::UnavailableFeature>(
        QStringLiteral("app-volume"), QStringLiteral("Necesita un servidor de sonido."));
    FeatureController controller(FeatureRegistry({feature}), preferences);
    preferences.setEnabled(true, QStringLiteral("app-volume"));

    controller.reconcile(P::granted);
    EXPECT_EQ(controller.state(QStringLiteral("app-volume")), S::disabled);
    // Switching it on again, as "Volver a intentar" would, stores the choice and starts nothing.
    controller.setEnabled(true, QStringLiteral("app-volume"), P::granted);
    EXPECT_EQ(controller.state(QStringLiteral("app-volume")), S::disabled);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("vellomira.features.app-volume.enabled")), true);
    EXPECT_EQ(feature->startCount, 0);
    EXPECT_FALSE(controller.activeRunID(QStringLiteral("app-volume")));
}

TEST(FeatureControllerTest, SwitchingAFailedFeatureGivesItAFreshStart) {
    ControllerFixture f;
    f.bringTo(S::failed);
    const QUuid failedRun = f.controller.activeRunID(featureID).value_or(QUuid());
    EXPECT_TRUE(failedRun.isNull());

    f.controller.reconcile(P::granted);
    f.controller.reconcile(P::denied);
    EXPECT_EQ(f.controller.state(featureID), S::failed);

    f.controller.setEnabled(true, featureID, P::granted);
    EXPECT_EQ(f.controller.state(featureID), S::running);
    EXPECT_EQ(f.feature->startCount, 1);

    f.controller.reportFailure(featureID, *f.controller.activeRunID(featureID));
    ASSERT_EQ(f.controller.state(featureID), S::failed);
    f.controller.setEnabled(false, featureID, P::granted);
    EXPECT_EQ(f.controller.state(featureID), S::disabled);
}

TEST(FeatureControllerTest, FailureReportsOfEarlierRunsAreIgnored) {
    ControllerFixture f;
    f.bringTo(S::running);
    const QUuid firstRun = *f.controller.activeRunID(featureID);

    f.controller.stopAll();
    f.controller.reconcile(P::granted);
    const QUuid secondRun = *f.controller.activeRunID(featureID);
    ASSERT_NE(firstRun, secondRun);

    f.controller.reportFailure(featureID, firstRun);
    EXPECT_EQ(f.controller.state(featureID), S::running);
    EXPECT_TRUE(f.feature->isRunning());

    f.controller.reportFailure(featureID, secondRun);
    EXPECT_EQ(f.controller.state(featureID), S::failed);
    EXPECT_FALSE(f.feature->isRunning());
    EXPECT_FALSE(f.controller.activeRunID(featureID).has_value());

    // A second report of the same run, now stale, changes nothing.
    const int stops = f.feature->stopCount;
    f.controller.reportFailure(featureID, secondRun);
    EXPECT_EQ(f.feature->stopCount, stops);
}

TEST(FeatureControllerTest, StopAllThenReconcileRestartsExactlyTheSwitchedOnFeatures) {
    MemoryUserDefaults defaults;
    Preferences preferences(defaults);
    auto on = std::make_shared<RecordingFeature>(QStringLiteral("on"));
    auto off = std::make_shared<RecordingFeature>(QStringLiteral("off"));
    auto failing = std::make_shared<RecordingFeature>(QStringLiteral("failing"));
    FeatureController controller(FeatureRegistry({on, off, failing}), preferences);
    preferences.setEnabled(true, QStringLiteral("on"));
    preferences.setEnabled(true, QStringLiteral("failing"));
    failing->startBehaviour = Start::throws;
    controller.reconcile(P::granted);
    ASSERT_EQ(controller.state(QStringLiteral("failing")), S::failed);
    failing->startBehaviour = Start::succeeds;

    controller.stopAll();
    for (const char* id : {"on", "off", "failing"}) {
        EXPECT_EQ(controller.state(QString::fromLatin1(id)), S::disabled) << id;
    }
    EXPECT_TRUE(preferences.isEnabled(QStringLiteral("on")));

    controller.reconcile(P::granted);
    EXPECT_EQ(controller.state(QStringLiteral("on")), S::running);
    EXPECT_EQ(controller.state(QStringLiteral("off")), S::disabled);
    EXPECT_EQ(controller.state(QStringLiteral("failing")), S::running);
    EXPECT_EQ(on->startCount, 2);
    EXPECT_EQ(off->startCount, 0);
}

TEST(FeatureControllerTest, ReconcilesInRegistrationOrderAndIndependently) {
    MemoryUserDefaults defaults;
    Preferences preferences(defaults);
    QStringList order;
    auto first = std::make_shared<RecordingFeature>(QStringLiteral("first"));
    auto second = std::make_shared<RecordingFeature>(QStringLiteral("second"));
    first->startBehaviour = Start::throws;
    first->duringStart = [&](const QUuid&) { order.append(QStringLiteral("first")); };
    second->duringStart = [&](const QUuid&) { order.append(QStringLiteral("second")); };
    FeatureController controller(FeatureRegistry({first, second}), preferences);
    preferences.setEnabled(true, QStringLiteral("first"));
    preferences.setEnabled(true, QStringLiteral("second"));

    controller.reconcile(P::granted);
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(controller.state(QStringLiteral("first")), S::failed);
    EXPECT_EQ(controller.state(QStringLiteral("second")), S::running);
}

TEST(FeatureControllerTest, EveryStartGetsANewRunID) {
    ControllerFixture f(true);
    f.preferences.setEnabled(true, featureID);
    f.controller.reconcile(P::granted);
    f.controller.reconcile(P::denied);
    f.controller.reconcile(P::granted);
    ASSERT_EQ(f.feature->runIDs.size(), 2);
    EXPECT_NE(f.feature->runIDs[0], f.feature->runIDs[1]);
    EXPECT_FALSE(f.feature->runIDs[0].isNull());
}

// A feature that cannot save what it holds when it stops reports it from inside stop(), with
// the run being stopped, the way the program's failure callbacks deliver it.
struct StopPath {
    const char* name;
    std::function<void(ControllerFixture&)> stop;
    S after;
};

class FailedSaveAtStopTest : public ::testing::TestWithParam<StopPath> {};

TEST_P(FailedSaveAtStopTest, IsKeptAsUnsavedChangesWithoutChangingTheOutcome) {
    ControllerFixture f(true);
    f.bringTo(S::running);
    const QUuid run = f.feature->runIDs.last();
    f.feature->duringStop = [&](bool wasRunning) {
        if (wasRunning) {
            f.controller.reportFailure(featureID, run);
        }
    };

    GetParam().stop(f);

    EXPECT_EQ(f.controller.state(featureID), GetParam().after);
    EXPECT_TRUE(f.controller.hasUnsavedChanges(featureID));
    EXPECT_EQ(f.feature->stopCount, 1);
    EXPECT_FALSE(f.controller.activeRunID(featureID).has_value());
    // Nothing could try again for this feature: it is still unsaved at the end.
    EXPECT_EQ(f.controller.saveUnsavedChanges(), QStringList{featureID});
}

INSTANTIATE_TEST_SUITE_P(
    StopPaths, FailedSaveAtStopTest,
    ::testing::Values(
        StopPath{
            "SwitchedOff",
            [](ControllerFixture& f) { f.controller.setEnabled(false, featureID, P::granted); },
            S::disabled},
        StopPath{"StopAll", [](ControllerFixture& f) { f.controller.stopAll(); }, S::disabled},
        StopPath{"PermissionLost", [](ControllerFixture& f) { f.controller.reconcile(P::denied); },
                 S::requiresAccessibility}),
    test::CaseName());

TEST(FeatureControllerTest, AStartAfterAFailedSaveTakesTheChangesAlong) {
    ControllerFixture f;
    f.bringTo(S::running);
    QUuid run = f.feature->runIDs.last();
    f.feature->duringStop = [&](bool wasRunning) {
        if (wasRunning) {
            f.controller.reportFailure(featureID, run);
        }
    };
    f.controller.stopAll();
    ASSERT_TRUE(f.controller.hasUnsavedChanges(featureID));

    f.controller.reconcile(P::granted);
    EXPECT_EQ(f.controller.state(featureID), S::running);
    EXPECT_FALSE(f.controller.hasUnsavedChanges(featureID));
    EXPECT_TRUE(f.controller.saveUnsavedChanges().isEmpty());
}

TEST(FeatureControllerTest, AReportAfterTheStopStillCountsAsStale) {
    ControllerFixture f;
    f.bringTo(S::running);
    const QUuid run = f.feature->runIDs.last();
    f.controller.stopAll();
    f.controller.reportFailure(featureID, run);
    EXPECT_FALSE(f.controller.hasUnsavedChanges(featureID));
    EXPECT_EQ(f.controller.state(featureID), S::disabled);
}

// A feature that keeps changes in memory when a save fails and can try again.
class SavingFeature final : public VellomiraFeature, public UnsavedChanges {
public:
    FeatureDescriptor descriptor() const override {
        return {QStringLiteral("saving"), QStringLiteral("Nombre"), QStringLiteral("Descripción"),
                false};
    }
    bool isRunning() const override { return running; }
    void start(const QUuid&) override { running = true; }
    void stop() override {
        if (running && diskFails) {
            unsaved = true;
        }
        running = false;
    }
    bool hasUnsavedChanges() const override { return unsaved; }
    bool saveUnsavedChanges() override {
        ++saveAttempts;
        if (!diskFails) {
            unsaved = false;
        }
        return !unsaved;
    }

    bool running = false;
    bool diskFails = false;
    bool unsaved = false;
    int saveAttempts = 0;
};

TEST(FeatureControllerTest, SavingAgainAsksOnlyFeaturesWithUnsavedChanges) {
    MemoryUserDefaults defaults;
    Preferences preferences(defaults);
    auto saving = std::make_shared<SavingFeature>();
    auto plain = std::make_shared<RecordingFeature>(QStringLiteral("plain"));
    FeatureController controller(FeatureRegistry({plain, saving}), preferences);
    preferences.setEnabled(true, QStringLiteral("saving"));
    controller.reconcile(P::granted);
    EXPECT_TRUE(controller.saveUnsavedChanges().isEmpty());
    EXPECT_EQ(saving->saveAttempts, 0);

    saving->diskFails = true;
    controller.stopAll();
    EXPECT_TRUE(controller.hasUnsavedChanges(QStringLiteral("saving")));
    EXPECT_FALSE(controller.hasUnsavedChanges(QStringLiteral("plain")));
    EXPECT_FALSE(controller.hasUnsavedChanges(QStringLiteral("unknown")));

    EXPECT_EQ(controller.saveUnsavedChanges(), QStringList{QStringLiteral("saving")});
    saving->diskFails = false;
    EXPECT_TRUE(controller.saveUnsavedChanges().isEmpty());
    EXPECT_EQ(saving->saveAttempts, 2);
    EXPECT_FALSE(controller.hasUnsavedChanges(QStringLiteral("saving")));
}

} // namespace
} // namespace vellomira
