#include "Host/Linux/QtScheduler.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace vellomira {

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

Scheduler::TimerID QtScheduler::schedule(double seconds, Task task) {
    return start(seconds, false, std::move(task));
}

Scheduler::TimerID QtScheduler::scheduleRepeating(double seconds, Task task) {
    return start(seconds, true, std::move(task));
}

Scheduler::TimerID QtScheduler::start(double seconds, bool repeats, Task task) {
    const TimerID id = nextID_++;
    const double milliseconds = std::clamp(std::ceil(seconds * 1000.0), 0.0, double(INT_MAX));
    auto* timer = new QTimer(context_.get());
    // Deadlines of 10 ms (paste-back polling) must hold; the default coarse timer may be 5% late.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeats);
    timer->setInterval(static_cast<int>(milliseconds));
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, repeats, task] {
        if (!repeats) {
            cancel(id);
        }
        task();
    });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

void QtScheduler::cancel(TimerID id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) {
        return;
    }
    QTimer* timer = it->second;
    timers_.erase(it);
    timer->stop();
    // The timer may be the one whose timeout is running this very call.
    timer->deleteLater();
}

void QtScheduler::post(Task task) {
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

} // namespace vellomira
