#include "Host/Memory/ManualClock.h"

namespace vellomira {

void ManualClock::moveTo(double uptime) {
    if (uptime > uptime_) {
        now_ = now_.addingSeconds(uptime - uptime_);
        uptime_ = uptime;
    }
}

void ManualClock::advance(double seconds) {
    if (!(seconds >= 0.0)) {
        return;
    }
    const double target = uptime_ + seconds;
    // Taken out before it runs: an alarm may sleep, and so advance the clock again.
    while (!alarms_.empty() && alarms_.begin()->first <= target) {
        auto alarm = alarms_.extract(alarms_.begin());
        moveTo(alarm.key());
        alarm.mapped()();
    }
    moveTo(target);
}

void ManualClock::at(double uptime, std::function<void()> action) {
    alarms_.emplace(uptime, std::move(action));
}

} // namespace vellomira
