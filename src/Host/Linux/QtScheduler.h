#pragma once

#include "Host/Scheduler.h"

#include <QObject>
#include <memory>
#include <unordered_map>

class QTimer;

namespace vellomira {

// Timers and posted work on the Qt main thread. Build it on the main thread, after the
// application object.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    TimerID schedule(double seconds, Task task) override;
    TimerID scheduleRepeating(double seconds, Task task) override;
    void cancel(TimerID id) override;
    void post(Task task) override;

    // Short waits (paste-back polls every 10 ms, then waits 40 ms) keep their deadline to the
    // millisecond. Longer ones (the pasteboard poll, the permission watch, the file manager's
    // refresh, batched writes) may fire up to 5% late, so that Qt lines them up and an idle
    // program wakes once for all the timers due at about the same time.
    static Qt::TimerType timerType(double seconds);

private:
    TimerID start(double seconds, bool repeats, Task task);

    // Receiver of posted tasks and parent of the timers; lives on the main thread.
    std::unique_ptr<QObject> context_;
    std::unordered_map<TimerID, QTimer*> timers_;
    TimerID nextID_ = 1;
};

} // namespace vellomira
