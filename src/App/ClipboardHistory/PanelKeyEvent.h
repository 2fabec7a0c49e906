#pragma once

#include "Features/ClipboardHistory/HotKeyCombo.h"
#include "Features/ClipboardHistory/PanelKey.h"
#include "Host/InputEvent.h"

#include <QString>
#include <optional>

namespace vellomira {

// A key event as the panels' key handling sees it, in macOS terms: the virtual key
// code, the modifier flag bits, and the texts the key types with and without its modifiers.
struct PanelKeyEvent {
    enum class Type { keyDown, flagsChanged };

    Type type = Type::keyDown;
    quint16 keyCode = 0;
    quint64 flags = 0;
    QString characters;
    QString charactersIgnoringModifiers;

    // The modifiers of the flags that make a combination: ⌘, ⌥, ⌃ and ⇧; the others (Caps
    // Lock, the numeric pad, fn) count for nothing.
    static HotKeyCombo::Modifiers modifiers(quint64 flags) {
        HotKeyCombo::Modifiers set;
        if ((flags & InputEventFlags::command) != 0) {
            set.insert(HotKeyCombo::Modifiers::command);
        }
        if ((flags & InputEventFlags::alternate) != 0) {
            set.insert(HotKeyCombo::Modifiers::option);
        }
        if ((flags & InputEventFlags::control) != 0) {
            set.insert(HotKeyCombo::Modifiers::control);
        }
        if ((flags & InputEventFlags::shift) != 0) {
            set.insert(HotKeyCombo::Modifiers::shift);
        }
        return set;
    }
    HotKeyCombo::Modifiers modifiers() const { return modifiers(flags); }
    // The key the panels' key maps see: a named key by its code, else the text it types
    // without modifiers; nothing for a key that types nothing.
    std::optional<PanelKey> key() const;
};

// Where the keyboard is in the panel when a key comes.
struct PanelResponder {
    enum class Kind {
        // The panel itself: the grid takes the keys.
        panel,
        searchField,
        // Another text field, the name field of a list.
        otherTextField,
    };

    Kind kind = Kind::panel;
    // The search field's text and the length of its selection.
    QString text;
    qsizetype selectionLength = 0;
};

} // namespace vellomira
