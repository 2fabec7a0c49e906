#include "Platform/RightClickFocus/RightClickWindowFocusWorkflow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellomira {

bool RightClickWindowFocusWorkflow::run(const std::function<double()>& now,
                                        const std::function<bool()>& isCancelled,
                                        const std::function<void()>& pause,
                                        const Perform& perform) {
    const double start = now();
    if (isCancelled()) {
        return false;
    }
    // A clock that is not finite or runs backwards ends the attempt rather than stretching it.
    const auto overAt = [&](double time) {
        return !std::isfinite(time) || !std::isfinite(start) || time < start ||
               time - start >= budget;
    };
    const Timeout remaining = [&]() -> std::optional<float> {
        if (isCancelled()) {
            return std::nullopt;
        }
        const double time = now();
        if (overAt(time)) {
            return std::nullopt;
        }
        const auto timeout = static_cast<float>(std::min(budget - (time - start), 0.025));
        if (!std::isfinite(timeout) || timeout <= 0.0f) {
            return std::nullopt;
        }
        return timeout;
    };
    const auto performChecked = [&](Step step) {
        if (!remaining()) {
            return false;
        }
        const bool ok = perform(step, remaining);
        return ok && !isCancelled() && !overAt(now());
    };

    for (const Step step : std::array{Step::raise, Step::makeMain, Step::activate}) {
        if (!performChecked(Step::validate) || !performChecked(step)) {
            return false;
        }
    }
    while (true) {
        if (!perform(Step::validate, remaining)) {
            return false;
        }
        if (perform(Step::focused, remaining) && !isCancelled() && !overAt(now())) {
            return true;
        }
        if (isCancelled() || overAt(now())) {
            return false;
        }
        pause();
    }
}

} // namespace vellomira
