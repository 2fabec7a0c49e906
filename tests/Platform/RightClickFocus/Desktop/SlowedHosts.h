#pragma once

#include "Host/Clock.h"
#include "Host/Linux/SystemClock.h"
#include "Host/WindowFocusSource.h"

#include <atomic>
#include <memory>
#include <optional>

namespace vellomira::test {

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
