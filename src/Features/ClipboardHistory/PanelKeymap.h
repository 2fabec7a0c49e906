#pragma once

#include "Features/ClipboardHistory/HotKeyCombo.h"
#include "Features/ClipboardHistory/PanelCommand.h"
#include "Features/ClipboardHistory/PanelKey.h"

#include <optional>

namespace vellomira {

// The history panel's key map. A key without a command is left to the panel's normal
// handling, so that plain typing reaches the search field.
namespace PanelKeymap {

// The command for the key under exactly these modifiers: an extra modifier matches no row.
std::optional<PanelCommand> command(const PanelKey& key, HotKeyCombo::Modifiers modifiers);

} // namespace PanelKeymap

} // namespace vellomira
