#include "App/ClipboardHistory/PanelKeyTranslation.h"

#include "Host/InputEvent.h"
#include "Host/Linux/KeyCodeTable.h"

#include <QKeyEvent>

namespace vellomira::PanelKeyTranslation {

namespace {

// Where the window system gives no scan code (no X11 display, or a key synthesized by Qt), the
// keys the panel handles by position are known by their Qt name.
std::optional<quint16> namedKeyCode(int key) {
    switch (key) {
    case Qt::Key_Return:
        return 36;
    case Qt::Key_Enter:
        return 76;
    case Qt::Key_Tab:
        return 48;
    case Qt::Key_Space:
        return 49;
    case Qt::Key_Backspace:
        return 51;
    case Qt::Key_Escape:
        return 53;
    case Qt::Key_Delete:
        return 117;
    case Qt::Key_Left:
        return 123;
    case Qt::Key_Right:
        return 124;
    case Qt::Key_Down:
        return 125;
    case Qt::Key_Up:
        return 126;
    default:
        return std::nullopt;
    }
}

} // namespace

quint64 flags(Qt::KeyboardModifiers modifiers) {
    quint64 result = 0;
    if (modifiers & Qt::ControlModifier) {
        result |= InputEventFlags::command;
    }
    if (modifiers & Qt::MetaModifier) {
        result |= InputEventFlags::control;
    }
    if (modifiers & Qt::AltModifier) {
        result |= InputEventFlags::alternate;
    }
    if (modifiers & Qt::ShiftModifier) {
        result |= InputEventFlags::shift;
    }
    if (modifiers & Qt::KeypadModifier) {
        result |= InputEventFlags::numericPad;
    }
    return result;
}

std::optional<quint16> keyCode(const QKeyEvent& event) {
    const quint32 scan = event.nativeScanCode();
    if (scan > 0 && scan < 256) {
        if (const std::optional<quint16> code = KeyCodeTable::macKeyCode(quint8(scan))) {
            return code;
        }
    }
    return namedKeyCode(event.key());
}

PanelKeyEvent keyDown(const QKeyEvent& event) {
    PanelKeyEvent result;
    result.type = PanelKeyEvent::Type::keyDown;
    // Unknown keys get a code no rule names, so only their text counts.
    result.keyCode = keyCode(event).value_or(0xFFFF);
    result.flags = flags(event.modifiers());
    result.characters = event.text();
    // What the key types without ⌘, ⌃ or ⌥: Qt names printable keys by their character.
    const int key = event.key();
    if (key >= Qt::Key_Space && key < Qt::Key_Escape && !namedKeyCode(key)) {
        const char32_t character = char32_t(key);
        result.charactersIgnoringModifiers = QString::fromUcs4(&character, 1).toLower();
    }
    return result;
}

PanelKeyEvent flagsChanged(Qt::KeyboardModifiers modifiers) {
    PanelKeyEvent result;
    result.type = PanelKeyEvent::Type::flagsChanged;
    result.flags = flags(modifiers);
    return result;
}

} // namespace vellomira::PanelKeyTranslation
