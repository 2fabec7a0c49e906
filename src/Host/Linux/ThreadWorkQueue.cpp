#include "Host/Linux/ThreadWorkQueue.h"

#include <future>
#include <pthread.h>
#include <utility>

namespace vellomira {

ThreadWorkQueue::ThreadWorkQueue(QString label, std::function<void()> onIdle)
    : state_(std::make_shared<State>(std::move(label), std::move(onIdle))) {
    thread_ = std::thread([state = state_] { run(*state); });
}

ThreadWorkQueue::~ThreadWorkQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void ThreadWorkQueue::async(Task task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
    }
    state_->wake.notify_one();
}

void ThreadWorkQueue::sync(Task task) {
    std::promise<void> done;
    async([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void ThreadWorkQueue::run(State& state) {
    // Linux keeps 15 bytes of a thread name; the end of a reverse-DNS label says the most.
    const QByteArray name = state.label.right(15).toUtf8();
    pthread_setname_np(pthread_self(), name.constData());
    for (;;) {
        Task task;
        {
            std::unique_lock lock(state.mutex);
            state.wake.wait(lock, [&state] { return state.stopping || !state.tasks.empty(); });
            if (state.tasks.empty()) {
                return;
            }
            task = std::move(state.tasks.front());
            state.tasks.pop_front();
        }
        task();
        // What the task held goes before the next one runs, or the queue's end is waited for:
        // it may be the last hold on this very queue.
        task = nullptr;
        if (state.onIdle) {
            bool idle = false;
            {
                std::lock_guard lock(state.mutex);
                idle = state.tasks.empty();
            }
            if (idle) {
                state.onIdle();
            }
        }
    }
}

} // namespace vellomira
