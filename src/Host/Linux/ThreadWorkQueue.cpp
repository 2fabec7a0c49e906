#include "Host/Linux/ThreadWorkQueue.h"

#include <future>
#include <pthread.h>
#include <utility>

namespace vellomira {

ThreadWorkQueue::ThreadWorkQueue(QString label, std::function<void()> onIdle)
    : label_(std::move(label)), onIdle_(std::move(onIdle)) {
    thread_ = std::thread([this] { run(); });
}

ThreadWorkQueue::~ThreadWorkQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ThreadWorkQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void ThreadWorkQueue::sync(Task task) {
    std::promise<void> done;
    async([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void ThreadWorkQueue::run() {
    // Linux keeps 15 bytes of a thread name; the end of a reverse-DNS label says the most.
    const QByteArray name = label_.right(15).toUtf8();
    pthread_setname_np(pthread_self(), name.constData());
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        if (onIdle_) {
            bool idle = false;
            {
                std::lock_guard lock(mutex_);
                idle = tasks_.empty();
            }
            if (idle) {
                onIdle_();
            }
        }
    }
}

} // namespace vellomira
