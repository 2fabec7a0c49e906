#pragma once

#include <cstdint>

namespace vellomira {

// The right-click machine's view of one press or release.
struct RightClickEvent {
    enum class Kind { down, up };

    Kind kind = Kind::down;
    // The pointer's desktop location in points.
    double x = 0.0;
    double y = 0.0;
    // InputEventFlags bits.
    std::uint64_t flags = 0;
    // 1 for a single click, 2 for a double click, ...
    std::int64_t clickCount = 0;
    // The program itself produced the event (a replay).
    bool isSynthetic = false;

    friend constexpr bool operator==(const RightClickEvent&, const RightClickEvent&) = default;
};

} // namespace vellomira
