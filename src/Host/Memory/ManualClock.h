#pragma once

#include "Host/Clock.h"

namespace vellomira {

// Virtual time for tests: both clocks stand still until the test (or ManualScheduler)
// advances them.
class ManualClock final : public Clock {
public:
    // Starts at an uptime of 1000 s and at 2026-01-05 09:00:00 UTC, a Monday.
    ManualClock() = default;
    ManualClock(double uptime, Date now) : uptime_(uptime), now_(now) {}

    double uptime() const override { return uptime_; }
    Date now() const override { return now_; }

    // Moves both clocks forward; a negative amount is ignored (uptime never goes backwards).
    void advance(double seconds);
    // Sets the wall clock alone, forwards or backwards, as a user changing the date would.
    void setNow(Date now) { now_ = now; }

private:
    double uptime_ = 1000.0;
    Date now_ = Date::fromSecondsSinceReferenceDate(789296400.0);
};

} // namespace vellomira
