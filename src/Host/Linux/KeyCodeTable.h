#pragma once

#include <QtGlobal>
#include <optional>

namespace vellomira {

// The program's one translation between macOS virtual key codes (which the stored hot keys
// and the key events of the features use) and X11 key codes. Both name physical key
// positions, so the table does not depend on the keyboard layout. Modifiers follow Qt's macOS
// convention: ⌘ is the Ctrl key, ⌃ the Super key, ⌥ Alt, ⇧ Shift.
struct KeyCodeTable {
    // The macOS modifier mask of the stored forms.
    static constexpr quint32 command = 1;
    static constexpr quint32 option = 2;
    static constexpr quint32 control = 4;
    static constexpr quint32 shift = 8;

    // The X11 key code at the position of a macOS key code; nothing for keys X11 cannot
    // address (the fn key).
    static std::optional<quint8> x11KeyCode(quint16 macKeyCode);
    // The macOS key code of an X11 key code; nothing for keys the Mac keyboard lacks.
    static std::optional<quint16> macKeyCode(quint8 x11KeyCode);

    // The X11 key code of the left-hand key that gives one modifier flag of the mask
    // (command, option, control, shift); nothing for any other value.
    static std::optional<quint8> modifierKeyCode(quint32 macModifier);
};

} // namespace vellomira
