#include "Features/AppVolume/PanelPlacement.h"

namespace vellomira::PanelPlacement {

namespace {

// QRectF names its edges for a top-left origin; here y grows upwards, so the edges are
// computed from the normalised rectangle instead of being read as top or bottom.
struct Edges {
    double minX, maxX, minY, maxY;
};

Edges edges(const QRectF& frame) {
    const QRectF r = frame.normalized();
    return {r.x(), r.x() + r.width(), r.y(), r.y() + r.height()};
}

} // namespace

QPointF origin(const QSizeF& panelSize, const QRectF& visibleFrame) {
    const Edges e = edges(visibleFrame);
    return {e.maxX - margin - panelSize.width(), e.maxY - margin - panelSize.height()};
}

std::optional<std::size_t> screenIndex(const QPointF& point, const std::vector<QRectF>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Edges e = edges(frames[i]);
        if (e.minX <= point.x() && point.x() <= e.maxX && e.minY <= point.y() &&
            point.y() <= e.maxY) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace vellomira::PanelPlacement
