#pragma once

#include <algorithm>

namespace vellomira::AlertVolume {

// The system alert volume and the percent share the scale 0..100: both directions only clamp.
inline int system(int fromPercent) {
    return std::clamp(fromPercent, 0, 100);
}
inline int percent(int fromSystem) {
    return std::clamp(fromSystem, 0, 100);
}

} // namespace vellomira::AlertVolume
