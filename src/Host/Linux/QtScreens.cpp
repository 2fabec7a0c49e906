#include "Host/Linux/QtScreens.h"

#include "Host/Linux/DesktopCoordinates.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace vellomira {

namespace {

Screens::Screen screenOf(const QScreen& screen, double bottom) {
    return Screens::Screen{DesktopCoordinates::fromQt(QRectF(screen.geometry()), bottom),
                           DesktopCoordinates::fromQt(QRectF(screen.availableGeometry()), bottom)};
}

} // namespace

QList<Screens::Screen> QtScreens::screens() const {
    const double bottom = DesktopCoordinates::primaryBottom();
    QList<Screen> result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        result.append(screenOf(*screen, bottom));
    }
    return result;
}

std::optional<Screens::Screen> QtScreens::mainScreen() const {
    const QScreen* screen = nullptr;
    if (const QWindow* focus = QGuiApplication::focusWindow()) {
        screen = focus->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return std::nullopt;
    }
    return screenOf(*screen, DesktopCoordinates::primaryBottom());
}

Screens::Point QtScreens::pointerLocation() const {
    return DesktopCoordinates::fromQt(QPointF(QCursor::pos()));
}

} // namespace vellomira
