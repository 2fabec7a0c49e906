#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/SystemClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace vellomira {
namespace {

// Runs the Qt event loop until `done` or a deadline a loaded machine meets; the timers under
// test are a few milliseconds long.
template <typename Done>
void spin(Done done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 120'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

// Waits for `done` without running the event loop: what the main thread would run stays
// posted.
template <typename Done>
void waitAside(Done done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 120'000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(QtSchedulerTest, RunsTimersInDueOrderAndPostedWorkFromOtherThreads) {
    QtScheduler scheduler;
    QStringList log;
    // Due half a second after the next one is made: a loaded machine can pass a few milliseconds
    // between the two calls, which would make this one due first.
    scheduler.schedule(0.5, [&] { log.append(QStringLiteral("later")); });
    scheduler.schedule(0.0, [&] { log.append(QStringLiteral("sooner")); });
    std::thread([&] { scheduler.post([&] { log.append(QStringLiteral("posted")); }); }).join();
    const auto cancelled = scheduler.schedule(0.001, [&] { log.append(QStringLiteral("no")); });
    scheduler.cancel(cancelled);

    spin([&] { return log.size() >= 3; });
    EXPECT_EQ(log.size(), 3);
    // Posted work and expired timers may run in either order on a loaded machine; timers keep
    // the order of their deadlines.
    EXPECT_LT(log.indexOf(QStringLiteral("sooner")), log.indexOf(QStringLiteral("later")));
    EXPECT_TRUE(log.contains(QStringLiteral("posted")));
    EXPECT_FALSE(log.contains(QStringLiteral("no")));
}

TEST(QtSchedulerTest, RepeatingTimerCanCancelItself) {
    QtScheduler scheduler;
    int ticks = 0;
    Scheduler::TimerID id = 0;
    id = scheduler.scheduleRepeating(0.001, [&] {
        if (++ticks == 3) {
            scheduler.cancel(id);
        }
    });
    spin([&] { return ticks >= 3; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 3);
}

TEST(QtSchedulerTest, ScopedTimerCancelsWhenDestroyed) {
    QtScheduler scheduler;
    bool fired = false;
    {
        ScopedTimer timer(scheduler, scheduler.schedule(0.0, [&] { fired = true; }));
        EXPECT_TRUE(timer.isActive());
    }
    bool marker = false;
    scheduler.schedule(0.002, [&] { marker = true; });
    spin([&] { return marker; });
    EXPECT_FALSE(fired);
}

// A watch reads its value on a thread of its own and runs its task on the main thread, only
// after a read that found the value moved; once cancelled it neither reads nor runs a task it
// had already handed over.
TEST(QtSchedulerTest, WatchReadsAsideAndRunsItsTaskOnTheMainThreadOnlyAfterAChange) {
    QtScheduler scheduler;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<qint64> value = 0;
    std::atomic<int> reads = 0;
    std::atomic<bool> readOnMainThread = false;
    int runs = 0;
    bool ranOnMainThread = true;
    const auto id = scheduler.watch(
        0.002,
        [&] {
            readOnMainThread = readOnMainThread || std::this_thread::get_id() == mainThread;
            ++reads;
            return value.load();
        },
        [&] {
            ranOnMainThread = ranOnMainThread && std::this_thread::get_id() == mainThread;
            ++runs;
        });
    // The value the watch began with was read here; every read since is the thread's.
    readOnMainThread = false;
    // A second watch that is never cancelled: the scheduler stops its thread when it goes.
    scheduler.watch(
        0.002, [] { return qint64(0); }, [] {});

    spin([&] { return reads >= 5; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);

    value = 1;
    spin([&] { return runs >= 1; });
    const int readsAfterChange = reads;
    spin([&] { return reads >= readsAfterChange + 5; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ranOnMainThread);
    EXPECT_FALSE(readOnMainThread);

    // Moved and read again twice, its task handed to the main thread but not run yet.
    value = 2;
    const int readsBeforeSecondChange = reads;
    waitAside([&] { return reads >= readsBeforeSecondChange + 2; });
    scheduler.cancel(id);
    const int readsAtCancel = reads;
    bool marker = false;
    scheduler.schedule(0.02, [&] { marker = true; });
    spin([&] { return marker; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(reads, readsAtCancel);
}

TEST(SystemClockTest, UptimeIsMonotonicAndDatesAreNow) {
    SystemClock clock;
    const double first = clock.uptime();
    EXPECT_GE(clock.uptime(), first);
    const double unixNow = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    EXPECT_NEAR(clock.now().unixSeconds(), unixNow, 5.0);
}

} // namespace
} // namespace vellomira
