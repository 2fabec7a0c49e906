#include "Features/AppVolume/AppVolumeWheel.h"

#include <cmath>
#include <limits>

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
    // 2^63 is the first double above every int64; converting it or anything larger is
    // undefined, so such a travel saturates instead.
    constexpr double limit = 9223372036854775808.0;
    if (whole >= limit) {
        remainder_ = 0;
        return std::numeric_limits<std::int64_t>::max();
    }
    if (whole < -limit) {
        remainder_ = 0;
        return std::numeric_limits<std::int64_t>::min();
    }
    remainder_ = value - whole;
    return static_cast<std::int64_t>(whole);
}

} // namespace vellomira
