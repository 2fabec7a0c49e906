#include "Features/RightClickFocus/PointerDwell.h"

#include <cmath>

namespace vellomira {

bool PointerDwell::moved(double now) {
    lastMove_ = now;
    if (scheduled_) {
        return false;
    }
    scheduled_ = true;
    return true;
}

std::optional<double> PointerDwell::check(double now) {
    const double remaining = lastMove_ + delay_ - now;
    if (remaining > 0.0 && std::isfinite(remaining)) {
        return remaining;
    }
    scheduled_ = false;
    return std::nullopt;
}

} // namespace vellomira
