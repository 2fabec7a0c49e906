#pragma once

#include "Core/EventTapRestartGate.h"
#include "Core/VellomiraFeature.h"
#include "Features/RightClickFocus/PointerDwell.h"
#include "Features/RightClickFocus/RightClickEventBuffer.h"
#include "Features/RightClickFocus/RightClickPreflightGate.h"
#include "Features/RightClickFocus/RightClickReleaseDrain.h"
#include "Host/Applications.h"
#include "Host/EventTaps.h"
#include "Host/Scheduler.h"
#include "Platform/RightClickFocus/RightClickFocusHosts.h"
#include "Platform/RightClickFocus/RightClickWindowDriver.h"

#include <QString>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vellomira {

class WorkQueue;

// The right-click utility. While it runs it watches the pointer and, once the pointer has
// rested for 50 ms, inspects the window under it on its queue. A right press over a standard
// window of another application that does not hold the keyboard focus is held back while the
// window is raised, made main and its application activated; once the window verifiably holds
// the focus the press (with its drags and release) goes on to it, so the context menu opens in
// the window under the pointer. Main thread only.
class RightClickFocusFeature final : public VellomiraFeature {
public:
    static constexpr auto featureID = "right-click-focus";
    static constexpr double dwellDelay = 0.05;
    static constexpr int maximumInspectionsPerSecond = 30;
    static constexpr double focusDeadline = 0.2;
    // A press held for the inspection of its window waits for it this long: its hold lasts a
    // second at most, and the focus takes up to focusDeadline after it. A busy machine may need
    // more than the 150 ms an inspection has while nothing waits for it.
    static constexpr double heldInspectionBudget = 0.6;
    static constexpr double restartInterval = 60.0;

    // Why start(runID) threw.
    class StartError : public std::exception {
    public:
        enum class Kind {
            // Other applications' windows cannot be inspected or driven.
            permission,
            // An event tap could not be made.
            eventTap,
            // A right press held back before the last stop is still down.
            finishingGesture,
        };

        explicit StartError(Kind kind) : kind_(kind) {}
        Kind kind() const { return kind_; }
        const char* what() const noexcept override;

    private:
        Kind kind_;
    };

    // What happened, for a diagnostic hook; nothing depends on them.
    enum class DiagnosticEvent {
        started,
        stopped,
        downPassed,
        downCaptured,
        focusConfirmed,
        focusUnconfirmed,
        cancelledByInput,
        cancelledByActivation,
        cancelledByDeadline,
        cancelledByStop,
        cancelledByGesture,
        tapDisabled,
        permissionLost,
        copyFailed,
        destinationLost,
        downPosted,
        dragPosted,
        upPosted,
        emergencyUpPosted,
    };
    // The raw value: the case's name.
    static QString name(DiagnosticEvent event);

    using FailureCallback = std::function<void(const QUuid& runID)>;
    using DiagnosticCallback = std::function<void(DiagnosticEvent event)>;

    RightClickFocusFeature(RightClickFocusHosts hosts, DiagnosticCallback diagnostic,
                           FailureCallback onFailure);
    ~RightClickFocusFeature() override;

    FeatureDescriptor descriptor() const override;
    bool isRunning() const override { return running_; }
    void start(const QUuid& runID) override;
    void stop() override;

    // A stop came in the middle of a gesture whose button is still down; the rest of it is
    // being swallowed.
    bool isFinishingGesture() const { return drain_.isWaiting(); }

private:
    // Shared with the queue: tells the focus attempt under way to give up.
    struct Cancellation {
        std::mutex lock;
        bool cancelled = false;
    };

    bool handle(const InputEvent& event);
    void observe(const InputEvent& event);
    bool isEligible(const InputEvent& event);
    // A press at a point the pointer reached unseen: held while the window there is inspected.
    bool holdUnseenPress(const InputEvent& event);
    void unseenPressInspected(const std::optional<RightClickWindowTarget>& target,
                              const QUuid& generation);
    // Lets a press held for its inspection go on to its window, as if nothing had held it.
    void releaseUnseenPress();
    void invalidatePreflight();
    void cancelPending(DiagnosticEvent reason);
    void inspectLatest();
    void runPreflight(RightClickPreflightGate::Action action, std::optional<InputLocation> point);
    void startInspection(InputLocation point, std::uint64_t revision);
    void scheduleDwell(double delay);
    void inspectionFinished(const std::optional<RightClickWindowTarget>& target,
                            InputLocation point, const QUuid& generation, std::uint64_t revision);
    void focus(const RightClickWindowTarget& target, const QUuid& transaction);
    void focusFinished(const RightClickWindowTarget& target, const QUuid& transaction,
                       const std::shared_ptr<Cancellation>& token, const QUuid& generation,
                       bool ok);
    void deliver(const RightClickBufferedOutput& output);
    void settleHold();
    void gestureEnded(InputLocation point);
    void activated(const std::optional<Applications::Application>& application);
    void fail(DiagnosticEvent reason);
    void removeTap();
    void removeListenTap();
    void report(DiagnosticEvent event) const;
    bool isDestinationAlive() const;

    RightClickFocusHosts hosts_;
    DiagnosticCallback diagnostic_;
    FailureCallback onFailure_;
    RightClickWindowDriver driver_;
    std::unique_ptr<WorkQueue> queue_;
    qint32 ownProcessID_ = 0;

    bool running_ = false;
    std::optional<QUuid> runID_;
    std::unique_ptr<EventTaps::Tap> tap_;
    std::unique_ptr<EventTaps::Tap> listenTap_;
    double lastRightTimestamp_ = 0.0;
    PointerDwell dwell_{dwellDelay};
    std::unique_ptr<Applications::Observation> observation_;
    RightClickEventBuffer buffer_;
    std::optional<RightClickWindowTarget> candidate_;
    std::optional<RightClickWindowTarget> destination_;
    std::optional<InputLocation> latestPoint_;
    // The press held while the window under it is inspected.
    std::optional<InputEvent> unseenPress_;
    bool busy_ = false;
    RightClickPreflightGate preflight_{maximumInspectionsPerSecond};
    Scheduler::TimerID preflightWorkItem_ = 0;
    QUuid generation_ = QUuid::createUuid();
    std::shared_ptr<Cancellation> token_;
    RightClickReleaseDrain drain_;
    bool drainRecoveryUsed_ = false;
    bool physicalRightDown_ = false;
    EventTapRestartGate tapRestart_{restartInterval};
    // Held weakly by every delayed or queued step.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vellomira
