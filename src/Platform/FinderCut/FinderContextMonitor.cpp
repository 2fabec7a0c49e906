#include "Platform/FinderCut/FinderContextMonitor.h"

#include "Platform/FinderCut/FinderCutRuntimePolicy.h"

#include <array>

namespace vellomira {

namespace {

// The application element answers the observer quickly or not at all, so that a hanging file
// manager never holds up the main thread for long.
constexpr float observerTimeout = 0.05F;

// Focus, window, selection and title changes: anything after which what was read of the
// file manager may no longer be what the user sees.
const std::array<QString, 5> watchedNotifications = {
    QStringLiteral("AXFocusedUIElementChanged"),
    QStringLiteral("AXFocusedWindowChanged"),
    QStringLiteral("AXSelectedChildrenChanged"),
    QStringLiteral("AXSelectedRowsChanged"),
    QStringLiteral("AXTitleChanged"),
};

} // namespace

FinderContextMonitor::FinderContextMonitor(std::shared_ptr<Applications> applications,
                                           std::shared_ptr<AccessibilityTree> accessibility,
                                           std::shared_ptr<Scheduler> scheduler, Callback onRefresh,
                                           Callback onLeave, Callback onTermination)
    : applications_(std::move(applications)), accessibility_(std::move(accessibility)),
      scheduler_(std::move(scheduler)), onRefresh_(std::move(onRefresh)),
      onLeave_(std::move(onLeave)), onTermination_(std::move(onTermination)) {}

FinderContextMonitor::~FinderContextMonitor() {
    stop();
}

void FinderContextMonitor::start() {
    if (isActive_) {
        return;
    }
    isActive_ = true;
    const std::weak_ptr<int> alive = alive_;
    observation_ = applications_->observe(
        [this, alive](const std::optional<Applications::Application>&) {
            if (alive.lock()) {
                checkFrontmost();
            }
        },
        [this, alive](const Applications::Application& application) {
            if (alive.lock()) {
                checkTermination(application.identifier, application.processID);
            }
        });
    checkFrontmost();
}

void FinderContextMonitor::stop() {
    isActive_ = false;
    finderFrontmost_ = false;
    timer_.cancel();
    tearDownObserver();
    observation_.reset();
}

void FinderContextMonitor::checkFrontmost() {
    const auto front = isActive_ ? applications_->frontmost() : std::nullopt;
    const auto plan = front ? FinderCutRuntimePolicy::pollingPlan(front->identifier) : std::nullopt;
    if (!plan) {
        finderFrontmost_ = false;
        timer_.cancel();
        onLeave_();
        return;
    }
    finderFrontmost_ = true;
    if (!timer_.isActive()) {
        const std::weak_ptr<int> alive = alive_;
        timer_ =
            ScopedTimer(*scheduler_, scheduler_->scheduleRepeating(plan->interval, [this, alive] {
                if (alive.lock()) {
                    onRefresh_();
                }
            }));
    }
    if (plan->refreshImmediately) {
        onRefresh_();
    }
}

void FinderContextMonitor::checkTermination(const std::optional<QString>& bundleIdentifier,
                                            qint32 processID) {
    if (!FinderCutRuntimePolicy::terminationIsFinder(bundleIdentifier, processID,
                                                     observedProcessID_)) {
        return;
    }
    timer_.cancel();
    tearDownObserver();
    onTermination_();
}

void FinderContextMonitor::leave() {
    finderFrontmost_ = false;
    timer_.cancel();
    onLeave_();
}

void FinderContextMonitor::observe(qint32 processID) {
    if (observedProcessID_ == processID) {
        return;
    }
    tearDownObserver();
    if (!accessibility_) {
        return;
    }
    const std::weak_ptr<int> alive = alive_;
    auto observer = accessibility_->observe(
        processID, [this, alive](const AccessibilityElement&, const QString&) {
            if (alive.lock()) {
                notification();
            }
        });
    if (!observer) {
        return;
    }
    const AccessibilityElement application = accessibility_->application(processID);
    // Neither failure stops the watching: a slow answer only delays the observer, and a
    // notification that cannot be had leaves the one-second refresh to see that change.
    (void)accessibility_->setMessagingTimeout(application, observerTimeout);
    for (const QString& name : watchedNotifications) {
        (void)observer->add(application, name);
    }
    observer_ = std::move(observer);
    observedProcessID_ = processID;
}

void FinderContextMonitor::notification() {
    if (!isActive_ || !finderFrontmost_) {
        return;
    }
    ++revision_;
    onRefresh_();
}

void FinderContextMonitor::tearDownObserver() {
    observer_.reset();
    observedProcessID_.reset();
}

} // namespace vellomira
