#include "Platform/RightClickFocus/RightClickWindowDriver.h"

#include "Host/Clock.h"
#include "Platform/RightClickFocus/RightClickWindowFocusWorkflow.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <limits>

namespace vellomira {

namespace {

using Step = RightClickWindowFocusWorkflow::Step;

// Reads once within the budget: nothing when no time is left before the read, and the value
// is thrown away when the budget ran out while the read waited.
template <typename Read>
auto budgeted(const RightClickWindowDriver::Timeout& timeout, Read read) -> decltype(read(0.0f)) {
    const std::optional<float> before = timeout();
    if (!before) {
        return std::nullopt;
    }
    auto value = read(std::min(*before, RightClickWindowFocusWorkflow::callTimeout));
    if (!timeout()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

RightClickWindowDriver::RightClickWindowDriver(Services services) : services_(std::move(services)) {
    if (!services_.isMainThread) {
        services_.isMainThread = [] {
            return QCoreApplication::instance() != nullptr &&
                   QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
    if (!services_.pause) {
        services_.pause = [](double seconds) {
            QThread::usleep(static_cast<unsigned long>(seconds * 1e6));
        };
    }
}

bool RightClickWindowDriver::isUsablePoint(InputLocation point) {
    // Positions travel as single precision in the windowing calls.
    constexpr double limit = std::numeric_limits<float>::max();
    return std::isfinite(point.x) && std::isfinite(point.y) && std::abs(point.x) <= limit &&
           std::abs(point.y) <= limit;
}

bool RightClickWindowDriver::frontmostWindowBelongsToOwnProcess(InputLocation point,
                                                                qint32 processID) const {
    const std::optional<std::vector<WindowListEntry>> list = services_.source->windowList();
    if (!list) {
        return false;
    }
    for (const WindowListEntry& entry : *list) {
        if (entry.layer != 0) {
            continue;
        }
        if (entry.alpha && *entry.alpha <= 0.0) {
            continue;
        }
        if (!entry.x || !entry.y || !entry.width || !entry.height || *entry.width < 0.0 ||
            *entry.height < 0.0) {
            continue;
        }
        // Half-open, as rectangles contain points.
        if (point.x < *entry.x || point.x >= *entry.x + *entry.width || point.y < *entry.y ||
            point.y >= *entry.y + *entry.height) {
            continue;
        }
        if (!entry.ownerProcessID) {
            continue;
        }
        return *entry.ownerProcessID == processID;
    }
    return false;
}

std::optional<WindowFocusElement> RightClickWindowDriver::eligibleWindow(WindowFocusSource& source,
                                                                         InputLocation point,
                                                                         const Timeout& timeout) {
    if (!isUsablePoint(point)) {
        return std::nullopt;
    }
    const auto hit = budgeted(timeout, [&](float t) { return source.hitTest(point, t); });
    if (!hit) {
        return std::nullopt;
    }
    const auto hitRole = budgeted(timeout, [&](float t) { return source.role(*hit, t); });
    if (!hitRole) {
        return std::nullopt;
    }
    WindowFocusElement candidate = *hit;
    switch (*hitRole) {
    case WindowFocusRole::window:
        break;
    case WindowFocusRole::other: {
        const auto topLevel = budgeted(timeout, [&](float t) {
            return source.relation(WindowFocusRelation::topLevel, *hit, t);
        });
        const auto window = budgeted(timeout, [&](float t) {
            return source.relation(WindowFocusRelation::window, *hit, t);
        });
        if (!topLevel || !window || *topLevel != *window) {
            return std::nullopt;
        }
        const auto topRole = budgeted(timeout, [&](float t) { return source.role(*topLevel, t); });
        if (topRole != WindowFocusRole::window) {
            return std::nullopt;
        }
        const auto hitProcess = budgeted(timeout, [&](float) { return source.processID(*hit); });
        if (!hitProcess || *hitProcess < 1) {
            return std::nullopt;
        }
        const auto topProcess =
            budgeted(timeout, [&](float) { return source.processID(*topLevel); });
        if (topProcess != hitProcess) {
            return std::nullopt;
        }
        candidate = *topLevel;
        break;
    }
    case WindowFocusRole::menu:
    case WindowFocusRole::sheet:
    case WindowFocusRole::drawer:
    case WindowFocusRole::unknown:
        return std::nullopt;
    }
    const auto standard =
        budgeted(timeout, [&](float t) { return source.isStandardWindow(candidate, t); });
    if (standard != true) {
        return std::nullopt;
    }
    const auto minimized = budgeted(
        timeout, [&](float t) { return source.flag(WindowFocusFlag::minimized, candidate, t); });
    if (minimized != false) {
        return std::nullopt;
    }
    const auto modal = budgeted(
        timeout, [&](float t) { return source.flag(WindowFocusFlag::modal, candidate, t); });
    if (modal != false) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<RightClickWindowTarget>
RightClickWindowDriver::inspect(InputLocation point, qint32 ownProcessID, double budget) const {
    if (services_.isMainThread() || !isUsablePoint(point) || ownProcessID < 1) {
        return std::nullopt;
    }
    if (frontmostWindowBelongsToOwnProcess(point, ownProcessID)) {
        return std::nullopt;
    }
    WindowFocusSource& source = *services_.source;
    const double start = services_.clock->uptime();
    const Timeout timeout = [&]() -> std::optional<float> {
        const double left = start + budget - services_.clock->uptime();
        if (!(left > 0.0)) {
            return std::nullopt;
        }
        const auto value = static_cast<float>(std::min(left, 0.025));
        if (!std::isfinite(value) || value <= 0.0f) {
            return std::nullopt;
        }
        return value;
    };
    const auto trusted = [&] {
        return budgeted(timeout, [&](float) { return std::optional<bool>(source.isTrusted()); }) ==
               true;
    };
    if (!trusted()) {
        return std::nullopt;
    }
    const std::optional<WindowFocusElement> window = eligibleWindow(source, point, timeout);
    if (!window) {
        return std::nullopt;
    }
    const auto processID = budgeted(timeout, [&](float) { return source.processID(*window); });
    if (!processID || *processID < 1 || *processID == ownProcessID) {
        return std::nullopt;
    }
    const std::optional<WindowFocusProcess> process = source.process(*processID);
    if (!process || !process->isRegular || process->isTerminated) {
        return std::nullopt;
    }
    const std::optional<WindowFocusElement> application = source.application(*processID);
    if (!application) {
        return std::nullopt;
    }
    const auto focused = budgeted(timeout, [&](float t) {
        return source.relation(WindowFocusRelation::focusedWindow, *application, t);
    });
    if (!focused) {
        return std::nullopt;
    }
    if (!trusted()) {
        return std::nullopt;
    }
    // Looked up again: the application may have quit, or become active, meanwhile.
    const std::optional<WindowFocusProcess> now = source.process(*processID);
    if (!now || now->isTerminated || now->instance != process->instance) {
        return std::nullopt;
    }
    RightClickWindowTarget target;
    target.identity = QUuid::createUuid();
    target.point = point;
    target.processID = *processID;
    target.hasKeyboardFocus = now->isActive && *focused == *window;
    target.process = *now;
    target.window = *window;
    target.application = *application;
    return target;
}

bool RightClickWindowDriver::isAliveAndTrusted(const RightClickWindowTarget& target) const {
    return services_.source->isTrusted() && target.isProcessAlive(*services_.source);
}

bool RightClickWindowDriver::focusAndVerify(const RightClickWindowTarget& target,
                                            InputLocation point,
                                            const std::function<bool()>& isCancelled) const {
    if (services_.isMainThread() || !isUsablePoint(point) || point != target.point) {
        return false;
    }
    WindowFocusSource& source = *services_.source;
    const auto perform = [&](Step step, const Timeout& timeout) {
        const std::optional<float> first = timeout();
        if (!first) {
            return false;
        }
        const float callTimeout = std::min(*first, RightClickWindowFocusWorkflow::callTimeout);
        bool ok = false;
        switch (step) {
        case Step::validate:
            ok = isAliveAndTrusted(target) &&
                 eligibleWindow(source, target.point, timeout) == target.window &&
                 source.processID(target.window) == target.processID && isAliveAndTrusted(target);
            break;
        case Step::raise:
            ok = source.raise(target.window, callTimeout);
            break;
        case Step::makeMain:
            ok = source.makeMain(target.window, callTimeout);
            break;
        case Step::activate:
            ok = target.isProcessAlive(source) && source.activate(target.processID);
            break;
        case Step::focused: {
            const auto focused = source.relation(WindowFocusRelation::focusedWindow,
                                                 target.application, callTimeout);
            const auto process = source.process(target.processID);
            ok = focused == target.window && isAliveAndTrusted(target) && process &&
                 process->isActive;
            break;
        }
        }
        return ok && timeout().has_value();
    };
    return RightClickWindowFocusWorkflow::run(
        [&] { return services_.clock->uptime(); }, isCancelled,
        [&] { services_.pause(RightClickWindowFocusWorkflow::pollPause); }, perform);
}

} // namespace vellomira
