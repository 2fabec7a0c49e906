#pragma once

#include "Host/KeyboardFocus.h"

namespace vellomira {

// Tells a panel's real loss of the keyboard from the passing ones, by what happened to it and
// never by how long anything took. A panel opened by a hot key is shown while the hot key's grab
// holds the keyboard, and the program marks it active as soon as it asks the window manager for
// it. When the grab ends before the window manager has moved the keyboard, the keyboard goes
// back for a moment to the window that had it, the program's own main window among them; on a
// busy desktop the window manager may take any time to move it on. None of that is a loss, and
// neither is a departure that the program reads only after the keyboard came back to the panel.
// A loss is the keyboard leaving the panel, once the panel has had it, for another window: of
// another application, or of this program. Main thread only.
class PanelFocusLoss {
public:
    // The panel was shown: the keyboard is on its way, and what was lost before counts no more.
    void opened() { hasHadKeyboard_ = false; }

    // What the desktop did with the panel's keyboard; true when the panel lost it for good.
    bool isLoss(KeyboardFocusChange change) {
        switch (change) {
        case KeyboardFocusChange::gained:
        case KeyboardFocusChange::returned:
            hasHadKeyboard_ = true;
            return false;
        case KeyboardFocusChange::grabbed:
            return false;
        case KeyboardFocusChange::lost:
            // Before the panel had the keyboard, a loss is the end of its last showing, told
            // late, and not this one's.
            return hasHadKeyboard_;
        }
        return false;
    }

private:
    bool hasHadKeyboard_ = false;
};

} // namespace vellomira
