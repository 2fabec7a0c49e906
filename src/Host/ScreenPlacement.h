#pragma once

#include "Host/Screens.h"

#include <QList>
#include <optional>

namespace vellomira {

// Where a window may stand: every window of the program opens within the visible frame of its
// screen, whatever frame it kept from another resolution, scale or set of monitors. Window
// managers of X11 leave a window where the program puts it, even with its title bar above the
// screen, so the program keeps it on screen itself.
namespace ScreenPlacement {

// The window manager's decoration around a window's frame, in points on each side.
struct Decoration {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    friend bool operator==(const Decoration&, const Decoration&) = default;
};

// The screen a window with this frame stands on: the one that holds the frame's centre, else
// the one it overlaps most; nothing when it lies off every screen (its monitor is gone).
std::optional<Screens::Screen> screenOf(const DesktopRect& frame,
                                        const QList<Screens::Screen>& screens);

// The frame moved, and made smaller where it cannot fit, so that it lies with its decoration
// within `visible`. Where even the smaller frame cannot fit (a window has a minimum size), its
// top left corner stays on screen: the title bar and what is at the top of the window (the
// search field, the menus) are what the user needs to reach.
DesktopRect keepInside(const DesktopRect& frame, const DesktopRect& visible,
                       const Decoration& decoration = {});

} // namespace ScreenPlacement

} // namespace vellomira
