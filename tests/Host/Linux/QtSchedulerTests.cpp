#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/SystemClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

namespace vellomira {
namespace {

// Runs the Qt event loop until `done` or a generous deadline; the timers under test are a few
// milliseconds long.
template <typename Done>
void spin(Done done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

TEST(QtSchedulerTest, RunsTimersInDueOrderAndPostedWorkFromOtherThreads) {
    QtScheduler scheduler;
    QStringList log;
    scheduler.schedule(0.004, [&] { log.append(QStringLiteral("later")); });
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

TEST(SystemClockTest, UptimeIsMonotonicAndDatesAreNow) {
    SystemClock clock;
    const double first = clock.uptime();
    EXPECT_GE(clock.uptime(), first);
    const double unixNow = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    EXPECT_NEAR(clock.now().unixSeconds(), unixNow, 5.0);
}

} // namespace
} // namespace vellomira
