#pragma once

#include <functional>
#include <optional>

namespace vellomira {

// The order and the time budget of one attempt to focus a window: raise it, make it main and
// activate its application, each after checking that the target is still valid, then poll
// until the window holds the keyboard focus. The whole attempt ends after `budget` seconds.
struct RightClickWindowFocusWorkflow {
    enum class Step { validate, raise, makeMain, activate, focused };

    static constexpr double budget = 0.15;
    // No single call may wait longer, whatever the budget left.
    static constexpr float callTimeout = 0.025f;
    static constexpr double pollPause = 0.005;

    // The time-out for the next call of a step; nothing when the attempt is over.
    using Timeout = std::function<std::optional<float>()>;
    using Perform = std::function<bool(Step step, const Timeout& timeout)>;

    // True when the window verifiably holds the focus within the budget and the attempt was
    // not cancelled. `now` reads the monotonic clock in seconds, `pause` waits between polls.
    static bool run(const std::function<double()>& now, const std::function<bool()>& isCancelled,
                    const std::function<void()>& pause, const Perform& perform);
};

} // namespace vellomira
