#include "Platform/RightClickFocus/RightClickFocusFeature.h"

#include "Features/RightClickFocus/RightClickEventSnapshot.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/ManualWorkQueue.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryEventTaps.h"
#include "Host/Memory/MemoryInputEventPoster.h"
#include "Host/Memory/MemoryWindowFocusSource.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using Window = MemoryWindowFocusSource::Window;
using Diagnostic = RightClickFocusFeature::DiagnosticEvent;
using StartErrorKind = RightClickFocusFeature::StartError::Kind;
using Option = EventTaps::Option;

constexpr qint32 self = 100;
constexpr qint32 editor = 200;
constexpr qint32 viewer = 300;
constexpr std::int64_t replayTag = RightClickEventSnapshot::replayTag;

// The desktop of every case: the viewer's window is active and lies over the left part of the
// editor's. The editor shows at x 120 to 200; the viewer at x 0 to 100.
class RightClickFocusFeatureTest : public ::testing::TestWithParam<bool> {
protected:
    RightClickFocusFeatureTest() {
        taps->setHoldingPresses(holding());
        for (const qint32 process : {self, editor, viewer}) {
            windows->launch(process);
            applications->launch({QStringLiteral("app%1").arg(process), {}, process});
        }
        editorWindow = windows->open({editor, 0, 0, 200, 200});
        viewerWindow = windows->open({viewer, 0, 0, 100, 200});
        windows->activateWindow(viewerWindow);
        applications->bringToFront(viewer);
        // Activation requests reach the session's applications too, as on the desktop.
        windows->setOnCall([this](const char* call) {
            if (std::string_view(call) == "activate" && windows->activeWindow() == editorWindow) {
                activations.append(editor);
            }
        });
        RightClickFocusHosts hosts;
        hosts.eventTaps = taps;
        hosts.poster = poster;
        hosts.applications = applications;
        hosts.windows = windows;
        hosts.clock = clock;
        hosts.scheduler = scheduler;
        hosts.workQueues = queues;
        hosts.ownProcessID = self;
        hosts.isMainThread = [] { return false; };
        hosts.pause = [this](double seconds) { clock->advance(seconds); };
        feature = std::make_unique<RightClickFocusFeature>(
            hosts, [this](Diagnostic event) { diagnostics.append(event); },
            [this](const QUuid& failed) { failures.append(failed); });
    }

    // Whether the taps hold presses, as on X11, or swallow them for the program to post copies.
    bool holding() const { return GetParam(); }

    InputEvent mouse(InputEventType type, double x, double y) {
        InputEvent event;
        event.type = type;
        event.location = {x, y};
        event.clickState = 1;
        event.pressure = type == InputEventType::rightMouseUp ? 0.0 : 1.0;
        event.timestamp = clock->uptime();
        return event;
    }
    bool send(InputEventType type, double x = 150, double y = 50) {
        const bool delivered = taps->send(mouse(type, x, y));
        settle();
        return delivered;
    }
    // Runs queued work and its results until nothing is left.
    void settle() {
        while (queues->drainAll() + scheduler->runPending() > 0) {
        }
    }
    // The pointer comes to rest over a point and the window there is inspected.
    void restAt(double x = 150, double y = 50) {
        send(InputEventType::mouseMoved, x, y);
        scheduler->advance(RightClickFocusFeature::dwellDelay);
        settle();
    }
    void start() {
        runID = QUuid::createUuid();
        feature->start(runID);
        settle();
    }
    // Moves the application's posting out of the way of the holding session, where the
    // press is passed on by the tap: what reached the editor's window either way.
    QList<InputEventType> receivedTypes() const {
        QList<InputEventType> types;
        for (const InputEvent& event : holding() ? taps->delivered() : poster->posted()) {
            if (event.type != InputEventType::mouseMoved) {
                types.append(event.type);
            }
        }
        return types;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(*clock);
    std::shared_ptr<ManualWorkQueueFactory> queues = std::make_shared<ManualWorkQueueFactory>();
    std::shared_ptr<MemoryEventTaps> taps = std::make_shared<MemoryEventTaps>();
    std::shared_ptr<MemoryInputEventPoster> poster = std::make_shared<MemoryInputEventPoster>();
    std::shared_ptr<MemoryApplications> applications = std::make_shared<MemoryApplications>();
    std::shared_ptr<MemoryWindowFocusSource> windows =
        std::make_shared<MemoryWindowFocusSource>(clock.get());
    WindowFocusElement editorWindow;
    WindowFocusElement viewerWindow;
    std::unique_ptr<RightClickFocusFeature> feature;
    QUuid runID;
    QList<Diagnostic> diagnostics;
    QList<QUuid> failures;
    QList<qint32> activations;
};

INSTANTIATE_TEST_SUITE_P(Sessions, RightClickFocusFeatureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "Holding" : "Posting");
                         });

TEST_P(RightClickFocusFeatureTest, DescribesItselfAndStartsWithBothTapsOn) {
    EXPECT_EQ(feature->descriptor(),
              (FeatureDescriptor{
                  QStringLiteral("right-click-focus"), QStringLiteral("Clic derecho con foco"),
                  QStringLiteral("Enfoca la ventana antes de abrir su menú contextual."), true}));
    start();
    EXPECT_TRUE(feature->isRunning());
    EXPECT_EQ(taps->enabledCount(Option::active), 1);
    EXPECT_EQ(taps->enabledCount(Option::listenOnly), 1);
    EXPECT_EQ(applications->observationCount(), 1);
    feature->stop();
    feature->stop();
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(taps->count(Option::active) + taps->count(Option::listenOnly), 0);
    EXPECT_EQ(applications->observationCount(), 0);
    EXPECT_EQ(diagnostics, (QList<Diagnostic>{Diagnostic::started, Diagnostic::stopped}));
    EXPECT_EQ(RightClickFocusFeature::name(Diagnostic::emergencyUpPosted),
              QStringLiteral("emergencyUpPosted"));
}

TEST_P(RightClickFocusFeatureTest, ARightClickOnABackWindowFocusesItBeforeTheClickArrives) {
    start();
    restAt();
    taps->clearDelivered();
    // The press waits while the editor's window is brought forward.
    EXPECT_FALSE(taps->send(mouse(InputEventType::rightMouseDown, 150, 50)));
    EXPECT_TRUE(receivedTypes().isEmpty());
    EXPECT_NE(windows->activeWindow(), editorWindow);
    settle();
    EXPECT_EQ(windows->activeWindow(), editorWindow);
    EXPECT_EQ(windows->raised().back(), editorWindow);
    EXPECT_EQ(receivedTypes(), QList<InputEventType>{InputEventType::rightMouseDown});
    send(InputEventType::rightMouseDragged, 152);
    send(InputEventType::rightMouseUp, 152);
    EXPECT_EQ(receivedTypes(), (QList<InputEventType>{InputEventType::rightMouseDown,
                                                      InputEventType::rightMouseDragged,
                                                      InputEventType::rightMouseUp}));
    if (!holding()) {
        for (const InputEvent& posted : poster->posted()) {
            EXPECT_EQ(posted.marker, replayTag);
            EXPECT_EQ(posted.targetProcessID, editor);
        }
    }
    EXPECT_TRUE(diagnostics.contains(Diagnostic::downCaptured));
    EXPECT_TRUE(diagnostics.contains(Diagnostic::focusConfirmed));
    EXPECT_TRUE(failures.isEmpty());
}

TEST_P(RightClickFocusFeatureTest, PressesThatNeedNoFocusPassStraightThrough) {
    start();
    // Over the active viewer; then over the editor before the pointer rested; then over the
    // program's own window.
    restAt(50, 50);
    EXPECT_TRUE(send(InputEventType::rightMouseDown, 50, 50));
    EXPECT_TRUE(send(InputEventType::rightMouseUp, 50, 50));
    send(InputEventType::mouseMoved, 150, 50);
    EXPECT_TRUE(send(InputEventType::rightMouseDown, 150, 50));
    EXPECT_TRUE(send(InputEventType::rightMouseUp, 150, 50));
    windows->open({self, 140, 0, 20, 200});
    restAt(150, 50);
    EXPECT_TRUE(send(InputEventType::rightMouseDown, 150, 50));
    EXPECT_TRUE(send(InputEventType::rightMouseUp, 150, 50));
    EXPECT_TRUE(poster->posted().isEmpty());
    EXPECT_TRUE(windows->madeMain().isEmpty());
    EXPECT_EQ(diagnostics.count(Diagnostic::downPassed), 3);
}

TEST_P(RightClickFocusFeatureTest, APressWhereThePointerWasWarpedIsInspectedFirstWhereItCanWait) {
    start();
    restAt(50, 50);
    // Warped onto the editor: no motion told of it, the press is the first the taps hear.
    taps->setPointerLocation(InputLocation{150, 50});
    taps->clearDelivered();
    const bool passed = taps->send(mouse(InputEventType::rightMouseDown, 150, 50));
    settle();
    if (!holding()) {
        // Decided at once, on what was inspected before: it passes untouched.
        EXPECT_TRUE(passed);
        EXPECT_NE(windows->activeWindow(), editorWindow);
        EXPECT_TRUE(diagnostics.contains(Diagnostic::downPassed));
        return;
    }
    EXPECT_FALSE(passed);
    EXPECT_EQ(windows->activeWindow(), editorWindow);
    EXPECT_EQ(receivedTypes(), QList<InputEventType>{InputEventType::rightMouseDown});
    EXPECT_TRUE(diagnostics.contains(Diagnostic::downCaptured));
    send(InputEventType::rightMouseUp, 150, 50);
    EXPECT_EQ(receivedTypes(), (QList<InputEventType>{InputEventType::rightMouseDown,
                                                      InputEventType::rightMouseUp}));

    // Warped back onto the active viewer: inspected, found needing no focus, and let go.
    taps->setPointerLocation(InputLocation{50, 50});
    taps->clearDelivered();
    diagnostics.clear();
    taps->send(mouse(InputEventType::rightMouseDown, 50, 50));
    settle();
    EXPECT_EQ(receivedTypes(), QList<InputEventType>{InputEventType::rightMouseDown});
    EXPECT_EQ(diagnostics, QList<Diagnostic>{Diagnostic::downPassed});
    send(InputEventType::rightMouseUp, 50, 50);

    // On a busy machine the inspection takes longer than the usual 150 ms: the held press waits
    // for it, and its window is focused.
    windows->activateWindow(viewerWindow);
    applications->bringToFront(viewer);
    settle();
    windows->setCallCost(0.03);
    taps->setPointerLocation(InputLocation{170, 50});
    taps->clearDelivered();
    diagnostics.clear();
    taps->send(mouse(InputEventType::rightMouseDown, 170, 50));
    const double inspectedFrom = clock->uptime();
    queues->drainAll();
    EXPECT_GT(clock->uptime() - inspectedFrom, 0.15);
    windows->setCallCost(0.0);
    settle();
    EXPECT_EQ(windows->activeWindow(), editorWindow);
    EXPECT_EQ(receivedTypes(), QList<InputEventType>{InputEventType::rightMouseDown});
    EXPECT_TRUE(diagnostics.contains(Diagnostic::downCaptured));
    send(InputEventType::rightMouseUp, 170, 50);

    // A key pressed while the press waits for its inspection lets it go on as it came.
    taps->setPointerLocation(InputLocation{160, 50});
    taps->clearDelivered();
    taps->send(mouse(InputEventType::rightMouseDown, 160, 50));
    InputEvent key;
    key.type = InputEventType::keyDown;
    key.keyCode = 0;
    taps->send(key);
    settle();
    EXPECT_TRUE(receivedTypes().contains(InputEventType::rightMouseDown));
    EXPECT_FALSE(taps->isHolding());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_P(RightClickFocusFeatureTest, TheCandidateFollowsThePointerAndItsRest) {
    start();
    restAt();
    const int inspected = windows->callCount();
    // Moving away drops the candidate at once; a new inspection waits for 50 ms of rest.
    send(InputEventType::mouseMoved, 151, 50);
    scheduler->advance(0.03);
    settle();
    EXPECT_EQ(windows->callCount(), inspected);
    EXPECT_TRUE(send(InputEventType::rightMouseDown, 151, 50));
    send(InputEventType::rightMouseUp, 151, 50);
    restAt(152, 50);
    EXPECT_GT(windows->callCount(), inspected);
    EXPECT_FALSE(send(InputEventType::rightMouseDown, 152, 50));
}

TEST_P(RightClickFocusFeatureTest, InspectionsStartAtMostThirtyTimesASecond) {
    start();
    restAt();
    int inspections = 0;
    windows->setOnCall(
        [&](const char* call) { inspections += std::string_view(call) == "windowList"; });
    // For one second the front changes hands every 5 ms, and each change asks for a fresh
    // inspection: 200 requests, of which one every 1/30 s may start.
    for (int step = 0; step < 200; ++step) {
        applications->bringToFront(step % 2 == 0 ? editor : viewer);
        scheduler->advance(0.005);
        settle();
    }
    EXPECT_GE(inspections, 29);
    EXPECT_LE(inspections, 31);
}

TEST_P(RightClickFocusFeatureTest, AStopWhileAnInspectionRunsLeavesLaterInspectionsFree) {
    start();
    // An inspection runs on the queue, and another rest waits behind it when the utility
    // stops; the inspection ends after the stop.
    taps->send(mouse(InputEventType::mouseMoved, 150, 50));
    scheduler->advance(RightClickFocusFeature::dwellDelay);
    taps->send(mouse(InputEventType::mouseMoved, 160, 50));
    scheduler->advance(RightClickFocusFeature::dwellDelay);
    feature->stop();
    settle();
    start();
    restAt(170, 50);
    EXPECT_FALSE(send(InputEventType::rightMouseDown, 170, 50));
    EXPECT_TRUE(diagnostics.contains(Diagnostic::downCaptured));
}

TEST_P(RightClickFocusFeatureTest, OtherInputWhileWaitingGivesTheGestureUp) {
    start();
    restAt();
    taps->clearDelivered();
    windows->setFocusAnswer(MemoryWindowFocusSource::FocusAnswer::never);
    taps->send(mouse(InputEventType::rightMouseDown, 150, 50));
    // A left click before the focus attempt ran: the rest of the right gesture is swallowed.
    send(InputEventType::leftMouseDown, 150, 50);
    EXPECT_FALSE(send(InputEventType::rightMouseDragged, 153, 50));
    EXPECT_FALSE(send(InputEventType::rightMouseUp, 153, 50));
    EXPECT_TRUE(poster->posted().isEmpty());
    for (const InputEvent& event : taps->delivered()) {
        EXPECT_EQ(event.type, InputEventType::leftMouseDown);
    }
    EXPECT_TRUE(diagnostics.contains(Diagnostic::cancelledByInput));
    EXPECT_FALSE(taps->isHolding());
    // The next click is decided afresh.
    windows->setFocusAnswer(MemoryWindowFocusSource::FocusAnswer::immediate);
    restAt(155, 50);
    taps->clearDelivered();
    EXPECT_FALSE(send(InputEventType::rightMouseDown, 155, 50));
    EXPECT_EQ(receivedTypes(), QList<InputEventType>{InputEventType::rightMouseDown});
}

TEST_P(RightClickFocusFeatureTest, AnotherApplicationComingForwardGivesTheGestureUp) {
    start();
    restAt();
    // The editor's own activation, which the focus attempt causes, cancels nothing.
    taps->send(mouse(InputEventType::rightMouseDown, 150, 50));
    applications->bringToFront(editor);
    settle();
    EXPECT_EQ(receivedTypes(), QList<InputEventType>{InputEventType::rightMouseDown});
    send(InputEventType::rightMouseUp, 150, 50);

    windows->activateWindow(viewerWindow);
    restAt(151, 50);
    poster->clear();
    taps->clearDelivered();
    taps->send(mouse(InputEventType::rightMouseDown, 151, 50));
    applications->bringToFront(viewer);
    settle();
    EXPECT_FALSE(send(InputEventType::rightMouseUp, 151, 50));
    EXPECT_TRUE(receivedTypes().isEmpty());
    EXPECT_TRUE(diagnostics.contains(Diagnostic::cancelledByActivation));
}

TEST_P(RightClickFocusFeatureTest, AFocusThatTakesTooLongGivesTheGestureUpAtTheDeadline) {
    start();
    restAt();
    taps->send(mouse(InputEventType::rightMouseDown, 150, 50));
    // The focus attempt has not answered: the press waits 0.2 s for it, and not less.
    scheduler->advance(0.199);
    EXPECT_FALSE(diagnostics.contains(Diagnostic::cancelledByDeadline));
    scheduler->advance(0.0011);
    EXPECT_TRUE(diagnostics.contains(Diagnostic::cancelledByDeadline));
    settle();
    EXPECT_FALSE(send(InputEventType::rightMouseUp, 150, 50));
    EXPECT_TRUE(receivedTypes().isEmpty());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_P(RightClickFocusFeatureTest, ATargetThatQuitsWhileFocusingIsGivenUpWithoutAFailure) {
    start();
    restAt();
    windows->setOnCall([&](const char* call) {
        if (std::string_view(call) == "raise") {
            windows->quit(editor);
        }
    });
    EXPECT_FALSE(send(InputEventType::rightMouseDown, 150, 50));
    EXPECT_FALSE(send(InputEventType::rightMouseUp, 150, 50));
    EXPECT_TRUE(receivedTypes().isEmpty());
    EXPECT_TRUE(diagnostics.contains(Diagnostic::focusUnconfirmed));
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(feature->isRunning());
}

TEST_P(RightClickFocusFeatureTest, StoppingDuringAReplayedPressLeavesNoButtonDown) {
    start();
    restAt();
    EXPECT_FALSE(send(InputEventType::rightMouseDown, 150, 50));
    feature->stop();
    if (holding()) {
        // The display handed the whole gesture to the window with the press: the rest of it
        // goes there, and nothing is left to finish.
        EXPECT_FALSE(feature->isFinishingGesture());
        EXPECT_EQ(taps->count(Option::active), 0);
        EXPECT_TRUE(send(InputEventType::rightMouseDragged, 155, 50));
        EXPECT_TRUE(send(InputEventType::rightMouseUp, 155, 50));
        EXPECT_EQ(receivedTypes(), (QList<InputEventType>{InputEventType::rightMouseDown,
                                                          InputEventType::rightMouseDragged,
                                                          InputEventType::rightMouseUp}));
        return;
    }
    EXPECT_TRUE(feature->isFinishingGesture());
    EXPECT_EQ(taps->count(Option::active), 1);
    try {
        feature->start(QUuid::createUuid());
        ADD_FAILURE() << "started while a gesture was still held";
    } catch (const RightClickFocusFeature::StartError& error) {
        EXPECT_EQ(error.kind(), StartErrorKind::finishingGesture);
    }
    // The target gets a release at once; the rest of the physical gesture is swallowed, and
    // its release ends the wait.
    ASSERT_EQ(poster->posted().size(), 2);
    const InputEvent emergency = poster->posted().back();
    EXPECT_EQ(emergency.type, InputEventType::rightMouseUp);
    EXPECT_EQ(emergency.pressure, 0.0);
    EXPECT_EQ(emergency.marker, replayTag);
    EXPECT_EQ(emergency.targetProcessID, editor);
    EXPECT_TRUE(diagnostics.contains(Diagnostic::emergencyUpPosted));
    EXPECT_FALSE(send(InputEventType::rightMouseDragged, 155, 50));
    EXPECT_FALSE(send(InputEventType::rightMouseUp, 155, 50));
    EXPECT_FALSE(feature->isFinishingGesture());
    EXPECT_EQ(taps->count(Option::active), 0);
    EXPECT_EQ(poster->posted().size(), 2);
    EXPECT_NO_THROW(start());
}

TEST_P(RightClickFocusFeatureTest, StoppingWhileAPressWaitsForFocusDropsIt) {
    start();
    restAt();
    taps->clearDelivered();
    taps->send(mouse(InputEventType::rightMouseDown, 150, 50));
    feature->stop();
    settle();
    EXPECT_TRUE(feature->isFinishingGesture());
    EXPECT_FALSE(send(InputEventType::rightMouseUp, 150, 50));
    EXPECT_FALSE(feature->isFinishingGesture());
    EXPECT_TRUE(receivedTypes().isEmpty());
    EXPECT_TRUE(diagnostics.contains(Diagnostic::cancelledByStop));
    EXPECT_TRUE(windows->madeMain().isEmpty());
}

TEST_P(RightClickFocusFeatureTest, ATapDisabledByTimeOutRestartsOnceAMinute) {
    start();
    taps->disableAll(Option::active, InputEventType::tapDisabledByTimeout);
    EXPECT_TRUE(feature->isRunning());
    EXPECT_EQ(taps->enabledCount(Option::active), 1);
    EXPECT_TRUE(failures.isEmpty());

    clock->advance(30);
    taps->disableAll(Option::active, InputEventType::tapDisabledByTimeout);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(failures, QList<QUuid>{runID});
    EXPECT_EQ(taps->count(Option::active), 0);
}

TEST_P(RightClickFocusFeatureTest, ATapDisabledForUserInputIsALossOfService) {
    start();
    taps->disableAll(Option::active, InputEventType::tapDisabledByUserInput);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(failures, QList<QUuid>{runID});
    // A disabled listen tap is simply turned on again.
    start();
    taps->disableAll(Option::listenOnly, InputEventType::tapDisabledByTimeout);
    EXPECT_EQ(taps->enabledCount(Option::listenOnly), 1);
    EXPECT_TRUE(feature->isRunning());
}

TEST_P(RightClickFocusFeatureTest, APermissionLostSeenOnARightClickStopsTheFeature) {
    start();
    windows->setTrusted(false);
    EXPECT_TRUE(send(InputEventType::rightMouseDown, 50, 50));
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(failures, QList<QUuid>{runID});
    EXPECT_TRUE(diagnostics.contains(Diagnostic::permissionLost));
    try {
        feature->start(QUuid::createUuid());
        ADD_FAILURE() << "started without the permission";
    } catch (const RightClickFocusFeature::StartError& error) {
        EXPECT_EQ(error.kind(), StartErrorKind::permission);
    }
}

TEST_P(RightClickFocusFeatureTest, NoTapNoStartAndNothingLeftBehind) {
    for (const int made : {0, 1}) {
        taps->refuseAfter(made);
        try {
            feature->start(QUuid::createUuid());
            ADD_FAILURE() << "started without its taps";
        } catch (const RightClickFocusFeature::StartError& error) {
            EXPECT_EQ(error.kind(), StartErrorKind::eventTap);
        }
        EXPECT_FALSE(feature->isRunning());
        EXPECT_EQ(taps->count(Option::active) + taps->count(Option::listenOnly), 0);
    }
}

// Posting sessions only: the taps there let go of what they swallow, and the program posts
// copies to the target.
class RightClickPostingTest : public RightClickFocusFeatureTest {};
INSTANTIATE_TEST_SUITE_P(Sessions, RightClickPostingTest, ::testing::Values(false),
                         [](const auto&) { return std::string("Posting"); });

TEST_P(RightClickPostingTest, AClickReleasedBeforeTheFocusIsReplayedWhole) {
    start();
    restAt();
    taps->send(mouse(InputEventType::rightMouseDown, 150, 50));
    taps->send(mouse(InputEventType::rightMouseDragged, 151, 50));
    taps->send(mouse(InputEventType::rightMouseUp, 151, 50));
    EXPECT_TRUE(poster->posted().isEmpty());
    settle();
    EXPECT_EQ(receivedTypes(), (QList<InputEventType>{InputEventType::rightMouseDown,
                                                      InputEventType::rightMouseDragged,
                                                      InputEventType::rightMouseUp}));
    EXPECT_EQ(poster->posted().back().location, (InputLocation{151, 50}));
}

TEST_P(RightClickPostingTest, ATargetThatQuitsDuringItsReplayedPressIsALossOfService) {
    start();
    restAt();
    send(InputEventType::rightMouseDown, 150, 50);
    windows->quit(editor);
    EXPECT_FALSE(send(InputEventType::rightMouseDragged, 151, 50));
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(failures, QList<QUuid>{runID});
    EXPECT_TRUE(diagnostics.contains(Diagnostic::destinationLost));
    EXPECT_TRUE(feature->isFinishingGesture());
}

TEST_P(RightClickPostingTest, AReplayThePosterRefusesIsALossOfService) {
    start();
    restAt();
    poster->setRefusing(true);
    send(InputEventType::rightMouseDown, 150, 50);
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(failures, QList<QUuid>{runID});
}

} // namespace
} // namespace vellomira
