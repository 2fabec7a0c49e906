#pragma once

#include "Host/Scheduler.h"

#include <QObject>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class QTimer;

namespace vellomira {

// Timers and posted work on the Qt main thread. Build it on the main thread, after the
// application object.
//
// Watches are read on a thread of their own, made with the first watch: a wake of the main
// thread runs the whole event loop, which costs several times what a thread that only sleeps
// and reads a number costs when it wakes, and a watch is read at every interval for as long as
// it lasts, also while nothing else happens.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    TimerID schedule(double seconds, Task task) override;
    TimerID scheduleRepeating(double seconds, Task task) override;
    TimerID watch(double seconds, std::function<qint64()> value, Task task) override;
    void cancel(TimerID id) override;
    void post(Task task) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Watch {
        TimerID id = 0;
        Clock::duration interval;
        Clock::time_point due;
        std::function<qint64()> value;
        qint64 last = 0;
    };

    TimerID start(double seconds, bool repeats, Task task);
    // Starts the watching thread, if it has not started yet; false when it cannot.
    bool startWatcher();
    void wakeWatcher();
    // The watching thread.
    void readWatches();

    // Receiver of posted tasks and parent of the timers; lives on the main thread.
    std::unique_ptr<QObject> context_;
    std::unordered_map<TimerID, QTimer*> timers_;
    // The tasks of the watches, run on the main thread.
    std::unordered_map<TimerID, Task> watchTasks_;
    TimerID nextID_ = 1;

    // Shared with the watching thread.
    std::mutex mutex_;
    std::vector<Watch> watches_;
    bool stopping_ = false;
    // Written to wake the watching thread.
    int wakeFd_ = -1;
    std::thread watcher_;
};

} // namespace vellomira
