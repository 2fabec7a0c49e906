#pragma once

#include "Host/Clock.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Scheduler.h"
#include "Host/WindowFocusSource.h"
#include "Host/WorkQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vellomira::test {

// The utility's clock on the desktop: the machine's, except while a case holds it, so that no
// load can spend a budget of the utility meanwhile. Held, it moves only as the case advances
// it; let go, it runs on from where it was, never backwards. Any thread may read it.
class HoldableClock final : public Clock {
public:
    double uptime() const override;
    Date now() const override { return machine_.now(); }
    void sleep(double seconds) override { machine_.sleep(seconds); }

    void hold();
    bool isHeld() const;
    // Only while held.
    void advance(double seconds);
    void letGo();

private:
    SystemClock machine_;
    mutable std::mutex mutex_;
    bool held_ = false;
    double heldAt_ = 0.0;
    // How far it has fallen behind the machine's clock while held.
    double behind_ = 0.0;
};

// The machine's clock run a thousand times slower: a budget of 150 ms on it lasts two and a
// half minutes of the machine's, which no load spends, while a driver that waits for ever
// still ends.
class SlowedClock final : public Clock {
public:
    static constexpr double slowdown = 1000.0;

    double uptime() const override;
    Date now() const override { return machine_.now(); }
    void sleep(double seconds) override { machine_.sleep(seconds); }

private:
    SystemClock machine_;
    const double start_ = machine_.uptime();
};

// The utility's queues on threads of their own, as in the program, watched from the main
// thread: how many of the tasks queued have not come back yet. A task counts as back once
// everything it handed to the main thread has run there.
class WatchedWorkQueues final : public WorkQueueFactory {
public:
    explicit WatchedWorkQueues(std::shared_ptr<Scheduler> scheduler);

    std::unique_ptr<WorkQueue> make(const QString& label) override;

    // Main thread.
    int queued() const { return state_->queued; }
    int outstanding() const { return state_->outstanding; }

    struct State {
        std::shared_ptr<Scheduler> scheduler;
        int queued = 0;
        int outstanding = 0;
    };

private:
    std::shared_ptr<State> state_;
};

// The display as the utility reads it, made slow on purpose where a case asks: where the
// pointer is, it answers only after `hitTestDelay` seconds, as a display or machine too busy
// for the utility's budget would.
class DelayingWindowSource final : public WindowFocusSource {
public:
    explicit DelayingWindowSource(std::shared_ptr<WindowFocusSource> source)
        : source_(std::move(source)) {}

    std::atomic<double> hitTestDelay{0.0};

    bool isTrusted() override { return source_->isTrusted(); }
    std::optional<WindowFocusElement> hitTest(InputLocation point, float timeout) override;
    std::optional<WindowFocusElement> relation(WindowFocusRelation relation,
                                               const WindowFocusElement& element,
                                               float timeout) override {
        return source_->relation(relation, element, timeout);
    }
    std::optional<WindowFocusRole> role(const WindowFocusElement& element, float timeout) override {
        return source_->role(element, timeout);
    }
    std::optional<bool> isStandardWindow(const WindowFocusElement& element,
                                         float timeout) override {
        return source_->isStandardWindow(element, timeout);
    }
    std::optional<bool> flag(WindowFocusFlag flag, const WindowFocusElement& element,
                             float timeout) override {
        return source_->flag(flag, element, timeout);
    }
    std::optional<qint32> processID(const WindowFocusElement& element) override {
        return source_->processID(element);
    }
    std::optional<WindowFocusProcess> process(qint32 processID) override {
        return source_->process(processID);
    }
    std::optional<quint64> runningInstance(qint32 processID) override {
        return source_->runningInstance(processID);
    }
    std::optional<WindowFocusElement> application(qint32 processID) override {
        return source_->application(processID);
    }
    std::optional<std::vector<WindowListEntry>> windowList() override {
        return source_->windowList();
    }
    bool raise(const WindowFocusElement& window, float timeout) override {
        return source_->raise(window, timeout);
    }
    bool makeMain(const WindowFocusElement& window, float timeout) override {
        return source_->makeMain(window, timeout);
    }
    bool activate(qint32 processID) override { return source_->activate(processID); }

private:
    std::shared_ptr<WindowFocusSource> source_;
};

} // namespace vellomira::test
