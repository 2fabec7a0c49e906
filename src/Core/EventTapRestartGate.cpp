#include "Core/EventTapRestartGate.h"

#include <cmath>

namespace vellomira {

bool EventTapRestartGate::allowsRestart(double time) {
    if (!std::isfinite(time)) {
        return false;
    }
    if (lastRestart_ && time - *lastRestart_ < minimumInterval_) {
        return false;
    }
    lastRestart_ = time;
    return true;
}

} // namespace vellomira
