#pragma once

#include "Host/AccessibilityTree.h"
#include "Host/Applications.h"
#include "Host/Scheduler.h"

#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace vellomira {

// Tells one file-manager utility when to look at the file manager again: while the file
// manager is in front, every second and at once on each of its focus, window, selection and
// title notifications (each counted in `revision`, so that a reading taken before one is known
// to be stale); when it leaves the front; when it quits. It reads nothing of the file manager
// itself: its owner reads, on its own queue. Main thread only; callbacks come on the main
// thread.
class FinderContextMonitor {
public:
    using Callback = std::function<void()>;

    // Registers nothing yet.
    FinderContextMonitor(std::shared_ptr<Applications> applications,
                         std::shared_ptr<AccessibilityTree> accessibility,
                         std::shared_ptr<Scheduler> scheduler, Callback onRefresh, Callback onLeave,
                         Callback onTermination);
    ~FinderContextMonitor();
    FinderContextMonitor(const FinderContextMonitor&) = delete;
    FinderContextMonitor& operator=(const FinderContextMonitor&) = delete;

    // Watches which application is in front and which quits, and looks at the front at once.
    // Ignored while watching.
    void start();
    // Ends all watching, without a callback; `revision` keeps its value.
    void stop();
    // Watches the notifications of this file-manager process instead of the previous one's;
    // a process that cannot be watched is tried again at the next call.
    void observe(qint32 processID);
    // The owner found the file manager no longer in front.
    void leave();

    bool finderFrontmost() const { return finderFrontmost_; }
    // Notifications received from the watched file manager while it was in front; wraps.
    quint64 revision() const { return revision_; }
    bool isActive() const { return isActive_; }
    std::optional<qint32> observedProcessID() const { return observedProcessID_; }

private:
    void checkFrontmost();
    void checkTermination(const std::optional<QString>& bundleIdentifier, qint32 processID);
    void notification();
    void tearDownObserver();

    const std::shared_ptr<Applications> applications_;
    const std::shared_ptr<AccessibilityTree> accessibility_;
    const std::shared_ptr<Scheduler> scheduler_;
    const Callback onRefresh_;
    const Callback onLeave_;
    const Callback onTermination_;

    bool finderFrontmost_ = false;
    quint64 revision_ = 0;
    bool isActive_ = false;
    ScopedTimer timer_;
    std::unique_ptr<Applications::Observation> observation_;
    std::unique_ptr<AccessibilityTree::Observer> observer_;
    std::optional<qint32> observedProcessID_;
    // Timer, workspace and accessibility callbacks hold this weakly.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vellomira
