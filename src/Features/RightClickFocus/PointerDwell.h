#pragma once

#include <limits>
#include <optional>

namespace vellomira {

// Tells when the pointer has rested for `delay` seconds after its last move. Times are
// seconds of Clock::uptime(), passed in by the caller.
class PointerDwell {
public:
    explicit PointerDwell(double delay) : delay_(delay) {}

    // The pointer moved. True when the caller must schedule a check after `delay`: no check
    // is scheduled yet.
    bool moved(double now);

    // A scheduled check is due: the rest time still to wait, or nothing when the pointer has
    // rested (and no check is scheduled any more).
    std::optional<double> check(double now);

    void reset() { scheduled_ = false; }

    double delay() const { return delay_; }
    double lastMove() const { return lastMove_; }
    bool isScheduled() const { return scheduled_; }

private:
    double delay_;
    double lastMove_ = -std::numeric_limits<double>::infinity();
    bool scheduled_ = false;
};

} // namespace vellomira
