#include "Platform/RightClickFocus/Desktop/UtilityHosts.h"

#include "Host/Linux/ThreadWorkQueue.h"

#include <thread>

namespace vellomira::test {

double HoldableClock::uptime() const {
    std::lock_guard lock(mutex_);
    return held_ ? heldAt_ : machine_.uptime() - behind_;
}

void HoldableClock::hold() {
    std::lock_guard lock(mutex_);
    if (!held_) {
        heldAt_ = machine_.uptime() - behind_;
        held_ = true;
    }
}

bool HoldableClock::isHeld() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void HoldableClock::advance(double seconds) {
    std::lock_guard lock(mutex_);
    if (held_ && seconds > 0.0) {
        heldAt_ += seconds;
    }
}

void HoldableClock::letGo() {
    std::lock_guard lock(mutex_);
    if (held_) {
        // Runs on from where it stood, ahead of the machine's if it was advanced that far.
        behind_ = machine_.uptime() - heldAt_;
        held_ = false;
    }
}

double SlowedClock::uptime() const {
    return start_ + (machine_.uptime() - start_) / slowdown;
}

namespace {

class WatchedWorkQueue final : public WorkQueue {
public:
    WatchedWorkQueue(std::unique_ptr<WorkQueue> queue,
                     std::shared_ptr<WatchedWorkQueues::State> state)
        : queue_(std::move(queue)), state_(std::move(state)) {}

    QString label() const override { return queue_->label(); }

    // Main thread, as the utility queues its work.
    void async(Task task) override {
        ++state_->queued;
        ++state_->outstanding;
        queue_->async([task = std::move(task), state = state_] {
            task();
            // Posted after whatever the task posted, so it runs after it.
            state->scheduler->post([state] { --state->outstanding; });
        });
    }

    void sync(Task task) override { queue_->sync(std::move(task)); }

private:
    std::unique_ptr<WorkQueue> queue_;
    std::shared_ptr<WatchedWorkQueues::State> state_;
};

} // namespace

WatchedWorkQueues::WatchedWorkQueues(std::shared_ptr<Scheduler> scheduler)
    : state_(std::make_shared<State>()) {
    state_->scheduler = std::move(scheduler);
}

std::unique_ptr<WorkQueue> WatchedWorkQueues::make(const QString& label) {
    return std::make_unique<WatchedWorkQueue>(std::make_unique<ThreadWorkQueue>(label), state_);
}

std::optional<WindowFocusElement> DelayingWindowSource::hitTest(InputLocation point,
                                                                float timeout) {
    const double delay = hitTestDelay.load();
    if (delay > 0.0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    }
    return source_->hitTest(point, timeout);
}

} // namespace vellomira::test
