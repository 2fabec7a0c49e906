#include "Host/Memory/ManualWorkQueue.h"

#include <utility>

namespace vellomira {

bool ManualWorkQueue::State::runNext() {
    Task task;
    {
        std::lock_guard lock(mutex);
        if (tasks.empty()) {
            return false;
        }
        task = std::move(tasks.front());
        tasks.pop_front();
    }
    task();
    return true;
}

int ManualWorkQueue::State::drain() {
    int ran = 0;
    while (runNext()) {
        ++ran;
    }
    return ran;
}

int ManualWorkQueue::State::pendingCount() {
    std::lock_guard lock(mutex);
    return static_cast<int>(tasks.size());
}

ManualWorkQueue::ManualWorkQueue(QString label) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
}

void ManualWorkQueue::async(Task task) {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
}

void ManualWorkQueue::sync(Task task) {
    state_->drain();
    task();
}

std::unique_ptr<WorkQueue> ManualWorkQueueFactory::make(const QString& label) {
    auto state = std::make_shared<ManualWorkQueue::State>();
    state->label = label;
    made_.push_back(state);
    return std::make_unique<ManualWorkQueue>(std::move(state));
}

std::shared_ptr<ManualWorkQueue::State> ManualWorkQueueFactory::queue(const QString& label) const {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        if ((*it)->label == label) {
            return *it;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<ManualWorkQueue::State>>
ManualWorkQueueFactory::queues(const QString& label) const {
    std::vector<std::shared_ptr<ManualWorkQueue::State>> found;
    for (const auto& state : made_) {
        if (state->label == label) {
            found.push_back(state);
        }
    }
    return found;
}

int ManualWorkQueueFactory::drainAll() {
    int ran = 0;
    for (bool progress = true; progress;) {
        progress = false;
        for (const auto& state : made_) {
            const int count = state->drain();
            ran += count;
            progress = progress || count > 0;
        }
    }
    return ran;
}

} // namespace vellomira
