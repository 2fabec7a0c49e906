#pragma once

#include "Host/Screens.h"

namespace vellomira {

// The mixer panel's window as its controller drives it. Frames are in the placement rules'
// coordinates (origin at the bottom left of the main screen, y upwards).
class VolumePanelWindow {
public:
    virtual ~VolumePanelWindow() = default;

    virtual bool isVisible() const = 0;
    virtual DesktopRect frame() const = 0;
    virtual void setFrame(const DesktopRect& frame) = 0;
    // Lays the content out and tells the height it needs at the panel's width.
    virtual double fittingHeight() = 0;
    // Brings the program to the front and the panel over the others, with the keyboard on the
    // window itself, no control holding it.
    virtual void present() = 0;
    // The opening animation; never called while the desktop asks for reduced motion.
    virtual void appear() = 0;
    // Hides it; the window object stays.
    virtual void orderOut() = 0;
};

} // namespace vellomira
