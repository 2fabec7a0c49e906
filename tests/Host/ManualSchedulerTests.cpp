#include "Host/Memory/ManualScheduler.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

namespace vellomira {
namespace {

class ManualSchedulerTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualScheduler scheduler{clock};
    QStringList log;

    Scheduler::Task note(const char* text) {
        return [this, text] {
            log.append(QString::fromLatin1(text) + QLatin1Char('@') +
                       QString::number(clock.uptime() - 1000.0));
        };
    }
};

TEST_F(ManualSchedulerTest, FiresTimersInDueOrderAtTheirDueTimes) {
    scheduler.schedule(2.0, note("b"));
    scheduler.schedule(1.0, note("a"));
    scheduler.schedule(2.0, note("c"));
    scheduler.schedule(5.0, note("late"));

    EXPECT_EQ(scheduler.advance(3.0), 3);
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("a@1"), QStringLiteral("b@2"), QStringLiteral("c@2")}));
    EXPECT_DOUBLE_EQ(clock.uptime(), 1003.0);
    EXPECT_DOUBLE_EQ(scheduler.secondsUntilNextTimer(), 2.0);
}

TEST_F(ManualSchedulerTest, RepeatingTimersFireEveryIntervalUntilCancelled) {
    const auto id = scheduler.scheduleRepeating(1.0, note("tick"));
    scheduler.advance(3.5);
    EXPECT_EQ(log, (QStringList{QStringLiteral("tick@1"), QStringLiteral("tick@2"),
                                QStringLiteral("tick@3")}));
    scheduler.cancel(id);
    scheduler.advance(10.0);
    EXPECT_EQ(log.size(), 3);
    EXPECT_EQ(scheduler.activeTimerCount(), 0);
}

// A watch reads its value at every interval and runs its task only at a read that finds it
// moved, the first read comparing with the value when the watch began.
TEST_F(ManualSchedulerTest, WatchesRunTheirTaskOnlyAtAReadThatFindsTheValueMoved) {
    qint64 value = 7;
    int reads = 0;
    const auto id = scheduler.watch(
        1.0,
        [&] {
            ++reads;
            return value;
        },
        note("moved"));
    value = 8;
    EXPECT_EQ(scheduler.advance(3.5), 1);
    EXPECT_EQ(log, QStringList{QStringLiteral("moved@1")});
    EXPECT_EQ(reads, 4);
    value = 9;
    scheduler.advance(1.0);
    EXPECT_EQ(log, (QStringList{QStringLiteral("moved@1"), QStringLiteral("moved@4")}));
    EXPECT_DOUBLE_EQ(scheduler.secondsUntilNextTimer(), 0.5);

    scheduler.cancel(id);
    value = 10;
    scheduler.advance(5.0);
    EXPECT_EQ(log.size(), 2);
    EXPECT_EQ(reads, 5);
    EXPECT_EQ(scheduler.activeTimerCount(), 0);
}

TEST_F(ManualSchedulerTest, ATimerCanCancelItselfAndScheduleMore) {
    Scheduler::TimerID id = 0;
    int ticks = 0;
    id = scheduler.scheduleRepeating(1.0, [&] {
        if (++ticks == 2) {
            scheduler.cancel(id);
            scheduler.schedule(0.5, note("follow-up"));
        }
    });
    scheduler.advance(10.0);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(log, QStringList{QStringLiteral("follow-up@2.5")});
}

TEST_F(ManualSchedulerTest, CancelledAndUnknownTimers) {
    const auto id = scheduler.schedule(1.0, note("never"));
    scheduler.cancel(id);
    scheduler.cancel(id);
    scheduler.cancel(0);
    scheduler.cancel(12345);
    scheduler.advance(2.0);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ManualSchedulerTest, PostedTasksRunBeforeTimersAndFromOtherThreads) {
    scheduler.schedule(0.0, note("timer"));
    std::thread([this] { scheduler.post(note("posted")); }).join();
    EXPECT_EQ(scheduler.runPending(), 2);
    EXPECT_EQ(log, (QStringList{QStringLiteral("posted@0"), QStringLiteral("timer@0")}));
}

TEST_F(ManualSchedulerTest, NegativeDelaysAndAdvancesCountAsZero) {
    scheduler.schedule(-3.0, note("now"));
    scheduler.advance(-1.0);
    EXPECT_EQ(log, QStringList{QStringLiteral("now@0")});
    EXPECT_DOUBLE_EQ(clock.uptime(), 1000.0);
}

TEST(ManualClockTest, AdvancesBothClocksAndNeverGoesBack) {
    ManualClock clock;
    const Date start = clock.now();
    clock.advance(1.5);
    clock.advance(-10.0);
    EXPECT_DOUBLE_EQ(clock.uptime(), 1001.5);
    EXPECT_DOUBLE_EQ(clock.now().secondsSince(start), 1.5);
    clock.setNow(start.addingSeconds(-3600));
    EXPECT_DOUBLE_EQ(clock.uptime(), 1001.5);
}

// What another program does at a moment of virtual time happens whoever moves the clock
// there: a queue that sleeps, or the scheduler.
TEST_F(ManualSchedulerTest, ClockAlarmsGoOffWhenSleepOrTimersReachThem) {
    clock.at(1000.5, note("write"));
    clock.at(1000.2, note("first"));
    clock.sleep(0.3);
    EXPECT_EQ(log, (QStringList{QStringLiteral("first@0.2")}));
    EXPECT_DOUBLE_EQ(clock.uptime(), 1000.3);

    scheduler.schedule(1.0, note("timer"));
    scheduler.advance(2.0);
    EXPECT_EQ(log, (QStringList{QStringLiteral("first@0.2"), QStringLiteral("write@0.5"),
                                QStringLiteral("timer@1.3")}));
    EXPECT_EQ(clock.pendingAlarmCount(), 0);

    // An alarm that sleeps itself lets time pass for the rest; a past time goes off next.
    clock.at(1002.4, [this] {
        note("sleeper")();
        clock.sleep(1.0);
    });
    clock.at(1002.5, note("during"));
    clock.advance(0.2);
    EXPECT_EQ(log.mid(3),
              (QStringList{QStringLiteral("sleeper@2.4"), QStringLiteral("during@2.5")}));
    EXPECT_DOUBLE_EQ(clock.uptime(), 1003.4);
    clock.at(1000.0, note("past"));
    clock.advance(0.0);
    EXPECT_EQ(log.last(), QStringLiteral("past@3.4"));
}

} // namespace
} // namespace vellomira
