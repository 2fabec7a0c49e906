#include "Host/Linux/ThreadWorkQueue.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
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
