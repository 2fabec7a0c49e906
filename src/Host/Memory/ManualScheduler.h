#pragma once

#include "Host/Memory/ManualClock.h"
#include "Host/Scheduler.h"

#include <deque>
#include <map>
#include <mutex>

namespace vellomira {

// A scheduler on virtual time. Nothing runs until the test calls runPending() or advance();
// timers then fire in the order of their due times (ties in the order they were scheduled),
// with the clock set to each timer's due time while it runs. A watch reads its value at each
// of its due times, on the calling thread, and runs its task there and then when it changed.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock) : clock_(clock) {}

    TimerID schedule(double seconds, Task task) override;
    TimerID scheduleRepeating(double seconds, Task task) override;
    TimerID watch(double seconds, std::function<qint64()> value, Task task) override;
    void cancel(TimerID id) override;
    void post(Task task) override;

    // Runs posted tasks and timers that are due now, including those they add that are also
    // due now. Returns how many tasks ran.
    int runPending();

    // Moves virtual time forward by `seconds`, running everything that falls due on the way.
    // Returns how many tasks ran.
    int advance(double seconds);

    // Timers not yet fired or cancelled (a repeating timer or a watch counts once).
    int activeTimerCount() const { return static_cast<int>(timers_.size()); }
    // Seconds until the next timer is due, or a negative number when none is pending.
    double secondsUntilNextTimer() const;

private:
    struct Timer {
        double due = 0.0;
        double interval = 0.0;
        bool repeats = false;
        quint64 order = 0;
        Task task;
        // A watch's value, and what it read last.
        std::function<qint64()> value;
        qint64 last = 0;
    };
    enum class Fired { none, checked, ran };

    TimerID add(double seconds, double interval, bool repeats, Task task);
    bool runPosted();
    Fired runNextTimerDueBy(double limit);

    ManualClock& clock_;
    std::map<TimerID, Timer> timers_;
    TimerID nextID_ = 1;
    quint64 nextOrder_ = 0;
    std::mutex postedMutex_;
    std::deque<Task> posted_;
};

} // namespace vellomira
