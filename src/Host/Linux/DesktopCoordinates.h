#pragma once

#include "Host/ScreenPlacement.h"
#include "Host/Screens.h"

#include <QPointF>
#include <QRectF>

class QWindow;

namespace vellomira {

// The flip between Qt's desktop coordinates (origin at the top left of the primary screen, y
// growing downwards) and the placement rules' (origin at the bottom left of the main screen, y
// growing upwards). Both keep the primary screen's bottom edge as the line y = 0.
namespace DesktopCoordinates {

// The y of the primary screen's bottom edge in Qt's coordinates; 0 without a screen.
double primaryBottom();

DesktopRect fromQt(const QRectF& rect, double bottom = primaryBottom());
QRectF toQt(const DesktopRect& rect, double bottom = primaryBottom());
Screens::Point fromQt(const QPointF& point, double bottom = primaryBottom());

// The window manager's decoration around the window. The desktop tells it only once it has
// shown the window: before that the last decoration seen on any of the program's windows stands
// for it (they all have the same title bar), else none.
ScreenPlacement::Decoration decorationOf(const QWindow* window);

} // namespace DesktopCoordinates

} // namespace vellomira
