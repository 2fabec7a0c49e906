#pragma once

#include "App/ClipboardHistory/PanelKeyEvent.h"

#include <Qt>
#include <optional>

class QKeyEvent;

namespace vellomira {

// Qt's key events in the panel's macOS terms, through the program's one key table: ⌘ is the
// Ctrl key, ⌃ the Super key, ⌥ Alt, ⇧ Shift.
namespace PanelKeyTranslation {

quint64 flags(Qt::KeyboardModifiers modifiers);
// The macOS key code of the physical key; nothing for a key the table does not know.
std::optional<quint16> keyCode(const QKeyEvent& event);
PanelKeyEvent keyDown(const QKeyEvent& event);
PanelKeyEvent flagsChanged(Qt::KeyboardModifiers modifiers);

} // namespace PanelKeyTranslation

} // namespace vellomira
