#pragma once

#include "Host/WorkQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vellomira {

// A serial queue backed by one thread named after the queue's label. Destroying the queue
// runs what is already queued, then joins the thread.
class ThreadWorkQueue final : public WorkQueue {
public:
    explicit ThreadWorkQueue(QString label);
    ~ThreadWorkQueue() override;
    ThreadWorkQueue(const ThreadWorkQueue&) = delete;
    ThreadWorkQueue& operator=(const ThreadWorkQueue&) = delete;

    QString label() const override { return label_; }
    void async(Task task) override;
    void sync(Task task) override;

private:
    void run();

    const QString label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

class ThreadWorkQueueFactory final : public WorkQueueFactory {
public:
    std::unique_ptr<WorkQueue> make(const QString& label) override {
        return std::make_unique<ThreadWorkQueue>(label);
    }
};

} // namespace vellomira
