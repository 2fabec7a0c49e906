#include "Platform/FinderCut/FinderTapFeature.h"

#include "Host/Clock.h"
#include "Host/SystemEnvironment.h"
#include "Host/WorkQueue.h"
#include "Platform/FinderCut/FinderContextMonitor.h"
#include "Platform/FinderCut/FinderCutRuntimePolicy.h"

#include <cmath>

namespace vellomira {

namespace {

// A tap the system switched off for a slow callback is switched on again at once the first
// time, then at most once a minute: a tap that keeps being too slow fails instead.
constexpr double tapRestartInterval = 60.0;

} // namespace

FinderTapFeature::FinderTapFeature(FinderHosts hosts, FailureHandler onFailure, QString queueLabel,
                                   std::uint64_t tapMask, QString unavailableText)
    : hosts_(std::move(hosts)), onFailure_(std::move(onFailure)),
      queueLabel_(std::move(queueLabel)), tapMask_(tapMask),
      unavailableText_(std::move(unavailableText)), tapRestart_(tapRestartInterval) {}

// Releases the tap and the watching without reporting anything: whoever would hear it may be
// gone already. Work still queued finds the feature gone and ends without effect.
FinderTapFeature::~FinderTapFeature() {
    alive_.reset();
    tap_.reset();
    monitor_.reset();
}

std::optional<QString> FinderTapFeature::unavailableReason() const {
    if (!unavailableReason_) {
        unavailableReason_ = hasFinder(hosts_) ? std::nullopt : std::optional(unavailableText_);
    }
    return *unavailableReason_;
}

bool FinderTapFeature::beginRun(const QUuid& runID) {
    if (!queue_) {
        queue_ = hosts_.workQueues->make(queueLabel_);
    }
    const std::weak_ptr<int> alive = alive_;
    tap_ = hosts_.eventTaps->create(
        EventTaps::Option::active, tapMask_,
        [this, alive](const InputEvent& event) { return alive.lock() ? tapEvent(event) : true; });
    if (!tap_) {
        return false;
    }
    runID_ = runID;
    isRunning_ = true;
    tap_->setEnabled(true);
    monitor().start();
    return true;
}

void FinderTapFeature::endRun() {
    isRunning_ = false;
    runID_.reset();
    if (monitor_) {
        monitor_->stop();
    }
    if (tap_) {
        tap_->setEnabled(false);
        tap_.reset();
    }
}

FinderContextMonitor& FinderTapFeature::monitor() {
    if (!monitor_) {
        const std::weak_ptr<int> alive = alive_;
        monitor_ = std::make_unique<FinderContextMonitor>(
            hosts_.applications, hosts_.accessibility, hosts_.scheduler,
            [this, alive] {
                if (alive.lock()) {
                    refresh();
                }
            },
            [this, alive] {
                if (alive.lock()) {
                    finderLeft();
                }
            },
            [this, alive] {
                if (alive.lock()) {
                    finderQuit();
                }
            });
    }
    return *monitor_;
}

std::optional<Applications::Application> FinderTapFeature::beginRefresh() {
    if (!isRunning_ || !runID_) {
        return std::nullopt;
    }
    if (!hosts_.system->isAccessibilityTrusted()) {
        // Taken before stop() forgets it, so that the failure reaches the controller.
        const QUuid id = *runID_;
        stop();
        reportFailure(id);
        return std::nullopt;
    }
    if (!tap_ || !tap_->isEnabled()) {
        recoverTap(true);
        return std::nullopt;
    }
    const auto front = hosts_.applications->frontmost();
    if (!isFinder(front)) {
        monitor().leave();
        return std::nullopt;
    }
    monitor().observe(front->processID);
    return front;
}

bool FinderTapFeature::isFinder(const std::optional<Applications::Application>& application) {
    return application && application->identifier == FinderCutRuntimePolicy::finderBundleIdentifier;
}

bool FinderTapFeature::keyTargetsFinder(const InputEvent& event) const {
    const auto front = hosts_.applications->frontmost();
    return isFinder(front) && front->processID == event.targetProcessID;
}

bool FinderTapFeature::tapEvent(const InputEvent& event) {
    switch (event.type) {
    case InputEventType::tapDisabledByTimeout:
        recoverTap(true);
        return true;
    case InputEventType::tapDisabledByUserInput:
        recoverTap(false);
        return true;
    default:
        return handle(event);
    }
}

void FinderTapFeature::recoverTap(bool afterTimeout) {
    if (!runID_) {
        return;
    }
    const QUuid id = *runID_;
    stop();
    const double now = hosts_.clock->uptime();
    if (afterTimeout && std::isfinite(now) && tapRestart_.allowsRestart(now) &&
        hosts_.system->isAccessibilityTrusted() && restart(id)) {
        return;
    }
    reportFailure(id);
}

void FinderTapFeature::reportFailure(const QUuid& runID) {
    if (onFailure_) {
        onFailure_(runID);
    }
}

} // namespace vellomira
