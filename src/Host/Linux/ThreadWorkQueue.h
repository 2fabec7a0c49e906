#pragma once

#include "Host/WorkQueue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vellomira {

// A serial queue backed by one thread named after the queue's label. Destroying the queue
// runs what is already queued, then joins the thread. `onIdle`, when set, is called on the
// queue's thread each time a task finishes and nothing else waits.
class ThreadWorkQueue final : public WorkQueue {
public:
    explicit ThreadWorkQueue(QString label, std::function<void()> onIdle = {});
    ~ThreadWorkQueue() override;
    ThreadWorkQueue(const ThreadWorkQueue&) = delete;
    ThreadWorkQueue& operator=(const ThreadWorkQueue&) = delete;

    QString label() const override { return label_; }
    void async(Task task) override;
    void sync(Task task) override;

private:
    void run();

    const QString label_;
    const std::function<void()> onIdle_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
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
