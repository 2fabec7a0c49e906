#pragma once

#include <QString>
#include <optional>

namespace vellomira {

class KeyboardLayoutService;
struct HotKeyCombo;

// Key labels of the current keyboard layout for hot-key texts, and the key that types a given
// character. Key codes are macOS virtual key codes.
struct KeyboardLayout {
    // What the key types on the current layout with no modifier; nothing for a dead key or none.
    static std::optional<QString> character(KeyboardLayoutService& layout, quint16 keyCode);

    // Never empty: a special key's symbol, the layout's character upper-cased, the letter or
    // digit at the key's ANSI position, or "#" and the number.
    static QString keyLabel(KeyboardLayoutService& layout, quint16 keyCode);

    // A hot key as the user reads it: the desktop's notation of its modifiers, then its key as
    // the current layout labels it. Hot keys are bound to a key's place, so the default one
    // reads "Super+Alt+V" on a US layout and "Super+Alt+K" on a Dvorak one.
    static QString label(KeyboardLayoutService& layout, const HotKeyCombo& combo);

    // The first key code from 0 to 127 whose character, lower-cased, equals `text` exactly;
    // `fallback` when none does. The layout is asked afresh for every key.
    static quint16 keyCode(KeyboardLayoutService& layout, const QString& text, quint16 fallback);

    // The fixed labels, looked up before the layout.
    static std::optional<QString> specialKeyLabel(quint16 keyCode);
    // The letters and digits at their ANSI positions, used when the layout gives nothing usable.
    static std::optional<QString> ansiFallbackLabel(quint16 keyCode);
};

} // namespace vellomira
