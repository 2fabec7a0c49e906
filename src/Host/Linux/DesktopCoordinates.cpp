#include "Host/Linux/DesktopCoordinates.h"

#include <QGuiApplication>
#include <QScreen>

namespace vellomira::DesktopCoordinates {

double primaryBottom() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return 0.0;
    }
    const QRect geometry = primary->geometry();
    return geometry.y() + geometry.height();
}

DesktopRect fromQt(const QRectF& rect, double bottom) {
    return DesktopRect{rect.x(), bottom - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QRectF toQt(const DesktopRect& rect, double bottom) {
    return QRectF(rect.x, bottom - (rect.y + rect.height), rect.width, rect.height);
}

Screens::Point fromQt(const QPointF& point, double bottom) {
    return Screens::Point{point.x(), bottom - point.y()};
}

} // namespace vellomira::DesktopCoordinates
