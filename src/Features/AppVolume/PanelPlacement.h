#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstddef>
#include <optional>
#include <vector>

namespace vellomira::PanelPlacement {

// Points between the panel and the top right corner of the screen's visible frame.
inline constexpr double margin = 12;

// Screen coordinates with the origin at the bottom left, as the host's placement maths keeps
// them: a frame's maximum y is its top edge. Not clamped: a panel larger than the frame
// extends past its left or bottom edge.
QPointF origin(const QSizeF& panelSize, const QRectF& visibleFrame);

// The first frame whose closed rectangle holds the point (edges count as inside); none when
// no frame does, so the panel opens on the main screen.
std::optional<std::size_t> screenIndex(const QPointF& point, const std::vector<QRectF>& frames);

} // namespace vellomira::PanelPlacement
