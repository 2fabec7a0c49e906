#pragma once

#include <QString>

namespace vellomira {

// The keystroke that pastes into a window, chosen by what the window is. Most programs paste
// the clipboard on Ctrl+V; terminals read Ctrl+V as "insert the next key literally" and paste on
// keys of their own: the clipboard on Ctrl+Shift+V (VTE's terminals, Konsole and most others),
// or only the primary selection, on Shift+Insert (xterm and the rxvt family).
struct PasteKeystroke {
    enum class Key {
        // The key that types "v" on the current layout.
        v,
        insert,
    };
    enum class Source {
        clipboard,
        // The text must be put in the primary selection first.
        primary,
    };

    Key key = Key::v;
    // The design's modifier mask: command 1 (Ctrl), option 2, control 4, shift 8.
    int modifiers = 1;
    Source source = Source::clipboard;

    // Ctrl+V.
    static PasteKeystroke standard() { return {}; }

    // For a window of that WM_CLASS (instance and class names); `isTerminal`: its desktop entry
    // files it among terminal emulators.
    static PasteKeystroke forWindow(const QString& instance, const QString& className,
                                    bool isTerminal);

    friend bool operator==(const PasteKeystroke&, const PasteKeystroke&) = default;
};

} // namespace vellomira
