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
};

} // namespace vellomira
