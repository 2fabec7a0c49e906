#include "Host/Linux/DesktopCoordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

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

ScreenPlacement::Decoration decorationOf(const QWindow* window) {
    // Main thread only, as every window is.
    static ScreenPlacement::Decoration lastSeen;
    // A window not framed (new, or hidden again) reports none: the last seen stand for them.
    if (window != nullptr && window->handle() != nullptr) {
        const QMargins margins = window->frameMargins();
        if (!margins.isNull()) {
            lastSeen = {double(margins.left()), double(margins.top()), double(margins.right()),
                        double(margins.bottom())};
        }
    }
    return lastSeen;
}

} // namespace vellomira::DesktopCoordinates
