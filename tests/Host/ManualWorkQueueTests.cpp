#include "Host/Memory/ManualWorkQueue.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

TEST(ManualWorkQueueTest, RunsNothingUntilDrainedThenInOrder) {
    ManualWorkQueueFactory factory;
    auto queue = factory.make(QStringLiteral("app.vellomira.test"));
    QStringList log;
    queue->async([&] { log.append(QStringLiteral("1")); });
    queue->async([&] {
        log.append(QStringLiteral("2"));
        queue->async([&] { log.append(QStringLiteral("3")); });
    });
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(factory.queue(QStringLiteral("app.vellomira.test"))->pendingCount(), 2);

    EXPECT_EQ(factory.drainAll(), 3);
    EXPECT_EQ(log, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(queue->label(), QStringLiteral("app.vellomira.test"));
}

TEST(ManualWorkQueueTest, SyncRunsEverythingQueuedBeforeIt) {
    ManualWorkQueue queue(QStringLiteral("q"));
    QStringList log;
    queue.async([&] { log.append(QStringLiteral("async")); });
    queue.sync([&] { log.append(QStringLiteral("sync")); });
    EXPECT_EQ(log, (QStringList{QStringLiteral("async"), QStringLiteral("sync")}));
}

TEST(ManualWorkQueueTest, TasksOutliveTheQueueObject) {
    ManualWorkQueueFactory factory;
    bool ran = false;
    factory.make(QStringLiteral("gone"))->async([&] { ran = true; });
    EXPECT_EQ(factory.drainAll(), 1);
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace vellomira
