#pragma once

#include "Features/ClipboardHistory/HotKeyCombo.h"
#include "Features/ClipboardHistory/PanelCommand.h"

#include <ostream>

// Readable failure messages for the model's values.
namespace vellomira {

inline void PrintTo(const HotKeyCombo& combo, std::ostream* out) {
    *out << combo.rawValue().toStdString();
}

inline void PrintTo(const PanelCommand& command, std::ostream* out) {
    *out << "PanelCommand(" << static_cast<int>(command.kind()) << ", " << command.index() << ", "
         << static_cast<int>(command.direction()) << ")";
}

} // namespace vellomira
