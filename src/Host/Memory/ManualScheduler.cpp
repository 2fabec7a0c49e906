#include "Host/Memory/ManualScheduler.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vellomira {

Scheduler::TimerID ManualScheduler::schedule(double seconds, Task task) {
    return add(seconds, 0.0, false, std::move(task));
}

Scheduler::TimerID ManualScheduler::scheduleRepeating(double seconds, Task task) {
    return add(seconds, seconds, true, std::move(task));
}

Scheduler::TimerID ManualScheduler::watch(double seconds, std::function<qint64()> value,
                                          Task task) {
    const TimerID id = add(seconds, seconds, true, std::move(task));
    Timer& timer = timers_.at(id);
    timer.last = value();
    timer.value = std::move(value);
    return id;
}

Scheduler::TimerID ManualScheduler::add(double seconds, double interval, bool repeats, Task task) {
    const TimerID id = nextID_++;
    Timer timer;
    timer.due = clock_.uptime() + std::max(0.0, seconds);
    // A repeating timer with no interval would fire forever within one advance.
    timer.interval = std::max(interval, 1e-9);
    timer.repeats = repeats;
    timer.order = nextOrder_++;
    timer.task = std::move(task);
    timers_.emplace(id, std::move(timer));
    return id;
}

void ManualScheduler::cancel(TimerID id) {
    timers_.erase(id);
}

void ManualScheduler::post(Task task) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
}

bool ManualScheduler::runPosted() {
    Task task;
    {
        std::lock_guard lock(postedMutex_);
        if (posted_.empty()) {
            return false;
        }
        task = std::move(posted_.front());
        posted_.pop_front();
    }
    task();
    return true;
}

ManualScheduler::Fired ManualScheduler::runNextTimerDueBy(double limit) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due <= limit &&
            (next == timers_.end() || it->second.due < next->second.due ||
             (it->second.due == next->second.due && it->second.order < next->second.order))) {
            next = it;
        }
    }
    if (next == timers_.end()) {
        return Fired::none;
    }
    clock_.advance(next->second.due - clock_.uptime());
    Timer& timer = next->second;
    const auto moveOn = [&] {
        timer.due += timer.interval;
        timer.order = nextOrder_++;
    };
    if (timer.value) {
        const qint64 before = std::exchange(timer.last, timer.value());
        if (timer.last == before) {
            moveOn();
            return Fired::checked;
        }
    }
    // The task may cancel or add timers, so run a copy and look the timer up again after.
    Task task = timer.task;
    if (timer.repeats) {
        moveOn();
    } else {
        timers_.erase(next);
    }
    task();
    return Fired::ran;
}

int ManualScheduler::runPending() {
    return advance(0.0);
}

int ManualScheduler::advance(double seconds) {
    const double target = clock_.uptime() + std::max(0.0, seconds);
    int ran = 0;
    for (;;) {
        if (runPosted()) {
            ++ran;
            continue;
        }
        const Fired fired = runNextTimerDueBy(target);
        if (fired == Fired::none) {
            break;
        }
        ran += fired == Fired::ran ? 1 : 0;
    }
    clock_.advance(target - clock_.uptime());
    return ran;
}

double ManualScheduler::secondsUntilNextTimer() const {
    double earliest = std::numeric_limits<double>::infinity();
    for (const auto& [id, timer] : timers_) {
        earliest = std::min(earliest, timer.due);
    }
    return timers_.empty() ? -1.0 : earliest - clock_.uptime();
}

} // namespace vellomira
