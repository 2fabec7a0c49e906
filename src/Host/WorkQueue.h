#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace vellomira {

// A serial queue of background work: tasks run one at a time, in the order they were added,
// off the main thread. Results go back to the main thread through Scheduler::post.
class WorkQueue {
public:
    using Task = std::function<void()>;

    virtual ~WorkQueue() = default;

    // The reverse-DNS label the queue was made with ("app.vellomira.clipboard.index").
    virtual QString label() const = 0;

    // Queues `task` and returns at once.
    virtual void async(Task task) = 0;

    // Queues `task` and returns when it and everything queued before it have run.
    // Never call it from a task of the same queue.
    virtual void sync(Task task) = 0;
};

// Makes the named queues; the program picks threads, tests pick queues they drain by hand.
class WorkQueueFactory {
public:
    virtual ~WorkQueueFactory() = default;
    virtual std::unique_ptr<WorkQueue> make(const QString& label) = 0;
};

} // namespace vellomira
