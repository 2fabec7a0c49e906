#pragma once

namespace vellomira {

// What the desktop did with the keyboard of one window.
enum class KeyboardFocusChange {
    // The window has the keyboard.
    gained,
    // A key grab holds the keyboard for now: a global hot key while it is down, an open menu.
    // When the grab ends the keyboard goes back to the window that had it before.
    grabbed,
    // The keyboard went to another window.
    lost,
    // The keyboard left the window for a moment and was back by the time the program read that
    // it left: a busy program reads the display's word late, after the window manager has
    // moved the keyboard on and back. The window has the keyboard.
    returned,
};

} // namespace vellomira
