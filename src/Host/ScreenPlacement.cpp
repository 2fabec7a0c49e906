#include "Host/ScreenPlacement.h"

#include <algorithm>

namespace vellomira::ScreenPlacement {

namespace {

double overlapArea(const DesktopRect& a, const DesktopRect& b) {
    const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0.0;
}

} // namespace

std::optional<Screens::Screen> screenOf(const DesktopRect& frame,
                                        const QList<Screens::Screen>& screens) {
    for (const Screens::Screen& screen : screens) {
        if (screen.frame.contains(frame.midX(), frame.midY())) {
            return screen;
        }
    }
    std::optional<Screens::Screen> best;
    double bestArea = 0.0;
    for (const Screens::Screen& screen : screens) {
        const double area = overlapArea(frame, screen.frame);
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

DesktopRect keepInside(const DesktopRect& frame, const DesktopRect& visible,
                       const Decoration& decoration) {
    const double left = visible.x + decoration.left;
    const double right = visible.x + visible.width - decoration.right;
    const double bottom = visible.y + decoration.bottom;
    const double top = visible.y + visible.height - decoration.top;
    DesktopRect kept = frame;
    kept.width = std::max(0.0, std::min(frame.width, right - left));
    kept.height = std::max(0.0, std::min(frame.height, top - bottom));
    // The far edges first, so that the left and top edges win where a window cannot fit: y
    // grows upwards, the top edge is the maximum y.
    kept.x = std::max(std::min(kept.x, right - kept.width), left);
    kept.y = std::min(std::max(kept.y, bottom), top - kept.height);
    return kept;
}

} // namespace vellomira::ScreenPlacement
