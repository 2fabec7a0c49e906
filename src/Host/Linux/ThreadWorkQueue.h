#pragma once

#include "Host/WorkQueue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vellomira {

// A serial queue backed by one thread named after the queue's label. Destroying the queue
// runs what is already queued, then joins the thread. `onIdle`, when set, is called on the
// queue's thread each time a task finishes and nothing else waits.
//
// A task may hold the last reference to its own queue (an object that owns the queue, kept
// alive by the task while the rest of the program lets it go): the queue is then destroyed on
// its own thread, which cannot join itself. The thread then runs what is left and ends on its
// own, on a state it shares with the queue.
class ThreadWorkQueue final : public WorkQueue {
public:
    explicit ThreadWorkQueue(QString label, std::function<void()> onIdle = {});
    ~ThreadWorkQueue() override;
    ThreadWorkQueue(const ThreadWorkQueue&) = delete;
    ThreadWorkQueue& operator=(const ThreadWorkQueue&) = delete;

    QString label() const override { return state_->label; }
    void async(Task task) override;
    void sync(Task task) override;

private:
    struct State {
        State(QString name, std::function<void()> idle)
            : label(std::move(name)), onIdle(std::move(idle)) {}

        const QString label;
        const std::function<void()> onIdle;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks;
        bool stopping = false;
    };

    static void run(State& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

class ThreadWorkQueueFactory final : public WorkQueueFactory {
public:
    // `onIdle` is handed to every queue made here.
    explicit ThreadWorkQueueFactory(std::function<void()> onIdle = {})
        : onIdle_(std::move(onIdle)) {}

    std::unique_ptr<WorkQueue> make(const QString& label) override {
        return std::make_unique<ThreadWorkQueue>(label, onIdle_);
    }

private:
    std::function<void()> onIdle_;
};

} // namespace vellomira
