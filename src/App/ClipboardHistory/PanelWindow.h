#pragma once

#include "Host/ScreenPlacement.h"

namespace vellomira {

// The history panel's window as its controller drives it. Frames are in the placement rules'
// coordinates (origin at the bottom left of the main screen, y upwards).
class PanelWindow {
public:
    virtual ~PanelWindow() = default;

    virtual bool isVisible() const = 0;
    virtual DesktopRect frame() const = 0;
    virtual void setFrame(const DesktopRect& frame) = 0;
    // The window manager's title bar and borders around the frame, as last seen; none known
    // before the desktop first showed a window.
    virtual ScreenPlacement::Decoration decoration() const { return {}; }
    // Above other windows, or among them.
    virtual void setFloating(bool floating) = 0;
    // Brings the program to the front, shows the panel over the others and gives it the
    // keyboard, with the grid (not the search field) taking the keys.
    virtual void present() = 0;
    // Hides it; the window object stays.
    virtual void orderOut() = 0;
    // Whether the program has a window with the keyboard.
    virtual bool isApplicationActive() const = 0;
};

} // namespace vellomira
