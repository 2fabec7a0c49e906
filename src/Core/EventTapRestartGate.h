#pragma once

#include <optional>

namespace vellomira {

// Limits how often a feature restarts an event tap that the system disabled for taking too
// long: the first restart is allowed at once, later ones only when `minimumInterval` seconds
// have passed since the last allowed restart. Times are monotonic seconds (Clock::uptime).
// The gate lives as long as its feature; stopping the feature does not reset it.
class EventTapRestartGate {
public:
    explicit EventTapRestartGate(double minimumInterval) : minimumInterval_(minimumInterval) {}

    // True, and remembers `time`, when a restart at `time` is allowed. A time that is not
    // finite, or less than the interval after the last allowed restart (earlier times
    // included), is refused and changes nothing.
    bool allowsRestart(double time);

    double minimumInterval() const { return minimumInterval_; }
    std::optional<double> lastRestart() const { return lastRestart_; }

private:
    double minimumInterval_;
    std::optional<double> lastRestart_;
};

} // namespace vellomira
