#include "Host/Linux/QtScheduler.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace vellomira {

namespace {

int timerMilliseconds(double seconds) {
    return static_cast<int>(std::clamp(std::ceil(seconds * 1000.0), 0.0, double(INT_MAX)));
}

} // namespace

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() {
    if (watcher_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wakeWatcher();
        watcher_.join();
        ::close(wakeFd_);
    }
}

Scheduler::TimerID QtScheduler::schedule(double seconds, Task task) {
    return start(seconds, false, std::move(task));
}

Scheduler::TimerID QtScheduler::scheduleRepeating(double seconds, Task task) {
    return start(seconds, true, std::move(task));
}

Scheduler::TimerID QtScheduler::start(double seconds, bool repeats, Task task) {
    const TimerID id = nextID_++;
    auto* timer = new QTimer(context_.get());
    // Deadlines of 10 ms (paste-back polling) must hold; the default coarse timer may be 5% late.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeats);
    timer->setInterval(timerMilliseconds(seconds));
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

Scheduler::TimerID QtScheduler::watch(double seconds, std::function<qint64()> value, Task task) {
    // Whole milliseconds, as the timers have.
    const int milliseconds = std::max(timerMilliseconds(seconds), 1);
    if (!startWatcher()) {
        // No descriptor to wake a thread with: the main thread reads it at its timer instead.
        return start(seconds, true, [value, last = value(), task]() mutable {
            if (const qint64 now = value(); now != std::exchange(last, now)) {
                task();
            }
        });
    }
    const TimerID id = nextID_++;
    watchTasks_.emplace(id, std::move(task));
    Watch watch;
    watch.id = id;
    watch.interval = std::chrono::milliseconds(milliseconds);
    watch.due = Clock::now() + watch.interval;
    watch.last = value();
    watch.value = std::move(value);
    {
        std::lock_guard lock(mutex_);
        watches_.push_back(std::move(watch));
    }
    wakeWatcher();
    return id;
}

bool QtScheduler::startWatcher() {
    if (watcher_.joinable()) {
        return true;
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        return false;
    }
    watcher_ = std::thread([this] { readWatches(); });
    return true;
}

void QtScheduler::wakeWatcher() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void QtScheduler::readWatches() {
    pthread_setname_np(pthread_self(), "watches");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Until the next read is due, or for as long as there is none; the main thread wakes
        // it when a watch comes or goes, or the scheduler ends. One call to sleep and wake:
        // what a thread costs when it wakes is mostly the calls it makes then.
        std::optional<Clock::time_point> due;
        for (const Watch& watch : watches_) {
            due = std::min(watch.due, due.value_or(watch.due));
        }
        lock.unlock();
        timespec wait = {};
        if (due) {
            const auto left = std::max(*due - Clock::now(), Clock::duration::zero());
            const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
            wait.tv_sec = static_cast<time_t>(whole.count());
            wait.tv_nsec = static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(left - whole).count());
        }
        pollfd woken = {wakeFd_, POLLIN, 0};
        if (::ppoll(&woken, 1, due ? &wait : nullptr, nullptr) > 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
        }
        lock.lock();
        const Clock::time_point now = Clock::now();
        for (Watch& watch : watches_) {
            if (watch.due > now) {
                continue;
            }
            // A thread kept from running for longer than an interval reads once, not once for
            // every interval it missed.
            watch.due += watch.interval;
            if (watch.due <= now) {
                watch.due = now + watch.interval;
            }
            const qint64 value = watch.value();
            if (value != std::exchange(watch.last, value)) {
                const TimerID id = watch.id;
                // A watch cancelled after this is posted has no task left to run.
                QMetaObject::invokeMethod(
                    context_.get(),
                    [this, id] {
                        const auto it = watchTasks_.find(id);
                        if (it != watchTasks_.end()) {
                            const Task task = it->second;
                            task();
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
    }
}

void QtScheduler::cancel(TimerID id) {
    if (watchTasks_.erase(id) > 0) {
        {
            // Waits for a read of the watch under way.
            std::lock_guard lock(mutex_);
            std::erase_if(watches_, [id](const Watch& watch) { return watch.id == id; });
        }
        wakeWatcher();
        return;
    }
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
