#pragma once

#include "Host/WindowFocusSource.h"
#include "Platform/RightClickFocus/RightClickWindowFocusWorkflow.h"
#include "Platform/RightClickFocus/RightClickWindowTarget.h"

#include <functional>
#include <memory>
#include <optional>

namespace vellomira {

class Clock;

// Finds the window under a point that a right click may focus, and focuses it with proof,
// each within a budget (150 ms, unless a caller can wait longer for an inspection) and with no
// single call waiting more than 25 ms, so that a hung application cannot stall the gesture.
// Both block and refuse to run on the main thread.
class RightClickWindowDriver {
public:
    // The time-out for the next call, or nothing when the budget is spent.
    using Timeout = std::function<std::optional<float>()>;

    struct Services {
        std::shared_ptr<WindowFocusSource> source;
        std::shared_ptr<Clock> clock;
        // Whether the caller is on the main thread; the program asks Qt.
        std::function<bool()> isMainThread;
        // Waits between focus polls; the program sleeps the calling thread.
        std::function<void(double seconds)> pause;
    };

    explicit RightClickWindowDriver(Services services);

    // The eligible window at a point and the state of its application, found within `budget`
    // seconds; nothing when there is none, when the point is over one of this process's own
    // windows, or when the budget ran out first.
    std::optional<RightClickWindowTarget>
    inspect(InputLocation point, qint32 ownProcessID,
            double budget = RightClickWindowFocusWorkflow::budget) const;

    // Raises the target window, makes it main, activates its application and waits until it
    // holds the keyboard focus. `isCancelled` is asked between steps, from this thread.
    bool focusAndVerify(const RightClickWindowTarget& target, InputLocation point,
                        const std::function<bool()>& isCancelled) const;

    // A standard, visible, non-modal window at the point: the element hit there or the window
    // it belongs to.
    static std::optional<WindowFocusElement>
    eligibleWindow(WindowFocusSource& source, InputLocation point, const Timeout& timeout);

private:
    static bool isUsablePoint(InputLocation point);
    bool frontmostWindowBelongsToOwnProcess(InputLocation point, qint32 processID) const;
    bool isAliveAndTrusted(const RightClickWindowTarget& target) const;

    Services services_;
};

} // namespace vellomira
