#pragma once

#include "Host/Clock.h"

#include <functional>
#include <map>
#include <utility>

namespace vellomira {

// Virtual time for tests: both clocks stand still until the test (or ManualScheduler)
// advances them. A sleeping thread lets virtual time pass by as much as it sleeps.
class ManualClock final : public Clock {
public:
    // Starts at an uptime of 1000 s and at 2026-01-05 09:00:00 UTC, a Monday.
    ManualClock() = default;
    ManualClock(double uptime, Date now) : uptime_(uptime), now_(now) {}

    double uptime() const override { return uptime_; }
    Date now() const override { return now_; }
    // Advances both clocks, as the world goes on while the caller waits.
    void sleep(double seconds) override { advance(seconds); }

    // Moves both clocks forward; a negative amount is ignored (uptime never goes backwards).
    // Alarms due on the way go off in the order of their times, each with the clock set to
    // its time.
    void advance(double seconds);
    // Sets the wall clock alone, forwards or backwards, as a user changing the date would.
    void setNow(Date now) { now_ = now; }

    // Runs `action` once virtual time reaches `uptime`, from whatever moves it there (a sleep
    // on a queue, the scheduler, the test): what another program does meanwhile, on its own.
    // A time already reached goes off with the next advance.
    void at(double uptime, std::function<void()> action);
    int pendingAlarmCount() const { return static_cast<int>(alarms_.size()); }

private:
    void moveTo(double uptime);

    double uptime_ = 1000.0;
    Date now_ = Date::fromSecondsSinceReferenceDate(789296400.0);
    // By due time; equal times in the order they were set.
    std::multimap<double, std::function<void()>> alarms_;
};

} // namespace vellomira
