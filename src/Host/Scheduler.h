#pragma once

#include <QtGlobal>
#include <functional>
#include <utility>

namespace vellomira {

// Work on the main thread, now or later: one-shot and repeating timers and posted tasks.
// Everything a feature does "later" goes through here, so tests can advance virtual time.
class Scheduler {
public:
    using Task = std::function<void()>;
    // Identifies a timer for cancellation; 0 never names one.
    using TimerID = quint64;

    virtual ~Scheduler() = default;

    // Runs `task` once on the main thread after `seconds` (negative counts as 0).
    // Main thread only.
    virtual TimerID schedule(double seconds, Task task) = 0;

    // Runs `task` on the main thread every `seconds`, the first time one interval from now,
    // until cancelled. Main thread only.
    virtual TimerID scheduleRepeating(double seconds, Task task) = 0;

    // Reads `value` every `seconds`, the first time one interval from now, and runs `task` on
    // the main thread after each read that finds it changed since the read before (the first
    // compares it with its value when the watch began), until cancelled like a timer. The
    // program's scheduler reads it on a thread of its own, so that a read that finds nothing
    // changed never wakes the main thread: `value` must be safe to call from any thread, quick,
    // and take no lock that a caller of cancel() may hold, since cancel() waits for a read under
    // way. Main thread only.
    virtual TimerID watch(double seconds, std::function<qint64()> value, Task task) = 0;

    // Stops a timer or a watch; a task that has not run yet never runs, and a watch's value is
    // not read again once this returns. Cancelling 0, an unknown or an already finished timer
    // does nothing. Main thread only.
    virtual void cancel(TimerID id) = 0;

    // Runs `task` on the main thread as soon as it is free, after the tasks posted before it.
    // Safe from any thread: this is how results of background queues come back.
    virtual void post(Task task) = 0;
};

// Owns one timer and cancels it when destroyed or replaced, so a feature that forgets a timer
// can never be called by it afterwards.
class ScopedTimer {
public:
    ScopedTimer() = default;
    ScopedTimer(Scheduler& scheduler, Scheduler::TimerID id) : scheduler_(&scheduler), id_(id) {}
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;
    ScopedTimer(ScopedTimer&& other) noexcept
        : scheduler_(std::exchange(other.scheduler_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    ScopedTimer& operator=(ScopedTimer&& other) noexcept {
        if (this != &other) {
            cancel();
            scheduler_ = std::exchange(other.scheduler_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~ScopedTimer() { cancel(); }

    bool isActive() const { return id_ != 0; }
    void cancel() {
        if (scheduler_ != nullptr && id_ != 0) {
            scheduler_->cancel(id_);
        }
        id_ = 0;
    }

private:
    Scheduler* scheduler_ = nullptr;
    Scheduler::TimerID id_ = 0;
};

} // namespace vellomira
