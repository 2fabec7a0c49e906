#include "Platform/RightClickFocus/Desktop/SlowedHosts.h"

#include <thread>

namespace vellomira::test {

double SlowedClock::uptime() const {
    return start_ + (machine_.uptime() - start_) / slowdown;
}

std::optional<WindowFocusElement> DelayingWindowSource::hitTest(InputLocation point,
                                                                float timeout) {
    const double delay = hitTestDelay.load();
    if (delay > 0.0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    }
    return source_->hitTest(point, timeout);
}

} // namespace vellomira::test
