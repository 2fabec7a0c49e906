#pragma once

#include "Host/WorkQueue.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vellomira {

// A serial queue that runs nothing until the test drains it, on the test's thread.
// Its tasks outlive the queue object, as a real queue's would.
class ManualWorkQueue final : public WorkQueue {
public:
    struct State {
        QString label;
        std::mutex mutex;
        std::deque<Task> tasks;

        // Runs the oldest task; false when there was none.
        bool runNext();
        // Runs tasks, including those added while draining, until none is left.
        int drain();
        int pendingCount();
    };

    explicit ManualWorkQueue(QString label);
    explicit ManualWorkQueue(std::shared_ptr<State> state) : state_(std::move(state)) {}

    QString label() const override { return state_->label; }
    void async(Task task) override;
    // Runs everything queued before, then `task`, on the calling thread.
    void sync(Task task) override;

    bool runNext() { return state_->runNext(); }
    int drain() { return state_->drain(); }
    int pendingCount() { return state_->pendingCount(); }

private:
    std::shared_ptr<State> state_;
};

// Makes manual queues and keeps track of them by label, so a test can drain the queue a
// feature made without holding it.
class ManualWorkQueueFactory final : public WorkQueueFactory {
public:
    std::unique_ptr<WorkQueue> make(const QString& label) override;

    // The state of the most recent queue made with `label`, or null.
    std::shared_ptr<ManualWorkQueue::State> queue(const QString& label) const;
    // Every queue made with `label`, oldest first.
    std::vector<std::shared_ptr<ManualWorkQueue::State>> queues(const QString& label) const;
    // Drains every queue made so far until all are empty; returns how many tasks ran.
    int drainAll();
    int madeCount() const { return static_cast<int>(made_.size()); }

private:
    std::vector<std::shared_ptr<ManualWorkQueue::State>> made_;
};

} // namespace vellomira
