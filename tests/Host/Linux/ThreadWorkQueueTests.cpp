#include "Host/Linux/ThreadWorkQueue.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace vellomira {
namespace {

TEST(ThreadWorkQueueTest, RunsTasksInOrderOffTheCallingThread) {
    ThreadWorkQueueFactory factory;
    auto queue = factory.make(QStringLiteral("app.vellomira.clipboard.index"));
    std::vector<int> order;
    std::thread::id worker;
    for (int i = 0; i < 100; ++i) {
        queue->async([&order, i] { order.push_back(i); });
    }
    queue->sync([&] { worker = std::this_thread::get_id(); });
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    }
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(queue->label(), QStringLiteral("app.vellomira.clipboard.index"));
}

TEST(ThreadWorkQueueTest, DestroyingTheQueueRunsWhatIsQueued) {
    std::atomic<int> ran = 0;
    {
        ThreadWorkQueue queue(QStringLiteral("q"));
        for (int i = 0; i < 50; ++i) {
            queue.async([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran.load(), 50);
}

// An object that owns a queue, kept alive by one of the queue's tasks while the rest of the
// program lets it go (a mixer switched off while a tap is being made), is freed on the queue's
// own thread: the queue ends there, and what was queued after the task still runs.
TEST(ThreadWorkQueueTest, ATaskMayHoldTheLastHoldOnItsQueue) {
    std::shared_ptr<WorkQueue> queue = ThreadWorkQueueFactory().make(QStringLiteral("last"));
    const std::weak_ptr<WorkQueue> watched = queue;
    std::promise<void> let;
    // Held by the task too: the thread goes on after the queue is gone.
    const auto after = std::make_shared<std::promise<bool>>();
    std::future<bool> ran = after->get_future();
    queue->async([held = queue, letGo = let.get_future().share()] { letGo.wait(); });
    queue->async([after, watched] { after->set_value(watched.expired()); });
    queue.reset();
    let.set_value();
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(ran.get());
}

TEST(ThreadWorkQueueTest, TasksFromManyThreadsRunOneAtATime) {
    ThreadWorkQueue queue(QStringLiteral("q"));
    int counter = 0; // unsynchronised on purpose: the queue is the only lock
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                queue.async([&] { ++counter; });
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    queue.sync([] {});
    EXPECT_EQ(counter, 4000);
}

TEST(ThreadWorkQueueTest, CallsOnIdleOnlyWhenNothingElseWaits) {
    std::atomic<int> idle = 0;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    {
        ThreadWorkQueue queue(QStringLiteral("q"), [&] { ++idle; });
        queue.async([opened] { opened.wait(); });
        for (int i = 0; i < 5; ++i) {
            queue.async([] {});
        }
        // Everything is queued before the first task ends: the queue falls idle once, after
        // the last.
        gate.set_value();
    }
    EXPECT_EQ(idle.load(), 1);
}

} // namespace
} // namespace vellomira
