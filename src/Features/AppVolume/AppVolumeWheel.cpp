#include "Features/AppVolume/AppVolumeWheel.h"

#include <cmath>

namespace vellomira {

std::int64_t AppVolumeWheel::steps(double delta, bool isPrecise) {
    if (!std::isfinite(delta)) {
        return 0;
    }
    const double value = (isPrecise ? delta / 10 : delta) + remainder_;
    if (!std::isfinite(value)) {
        return 0;
    }
    const double whole = std::trunc(value);
    // 2^63 is the first double above every int64 and -2^63 the least int64: converting a
    // whole part outside them is undefined, so such a travel counts as no travel at all.
    constexpr double limit = 9223372036854775808.0;
    if (whole >= limit || whole < -limit) {
        return 0;
    }
    remainder_ = value - whole;
    return static_cast<std::int64_t>(whole);
}

} // namespace vellomira
