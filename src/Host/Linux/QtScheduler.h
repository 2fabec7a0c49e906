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

private:
    TimerID start(double seconds, bool repeats, Task task);

    // Receiver of posted tasks and parent of the timers; lives on the main thread.
    std::unique_ptr<QObject> context_;
    std::unordered_map<TimerID, QTimer*> timers_;
    TimerID nextID_ = 1;
};

} // namespace vellomira
