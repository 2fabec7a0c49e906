#pragma once

#include <cstdint>

namespace vellomira {

// Turns scroll-wheel deltas over a mixer row into whole volume steps, carrying the fraction
// of a step between events.
class AppVolumeWheel {
public:
    // A signed number of steps, positive for louder. A precise device (trackpad) needs ten
    // delta units per step, a notched wheel one. A delta that is not finite, or one so large
    // that its steps do not fit in 64 bits, is ignored: 0, and the carried fraction is kept.
    // The caller multiplies the steps by the step's percent, a product that can overflow.
    std::int64_t steps(double delta, bool isPrecise);

private:
    double remainder_ = 0;
};

} // namespace vellomira
