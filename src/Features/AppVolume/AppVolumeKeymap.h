#pragma once

#include "Features/ClipboardHistory/HotKeyCombo.h"
#include "Features/ClipboardHistory/PanelKey.h"

#include <optional>

namespace vellomira {

// The mixer panel's keyboard commands.
enum class AppVolumeCommand {
    selectPrevious,
    selectNext,
    decrease,
    increase,
    toggleMute,
    switchTab,
    close,
};

namespace AppVolumeKeymap {

// Only keys without any modifier are commands: the arrows select and adjust, Tab switches tab,
// Escape closes and M toggles mute (in either case, as caps lock types it; shift held with it
// is a modifier and maps to nothing).
std::optional<AppVolumeCommand> command(const PanelKey& key, HotKeyCombo::Modifiers modifiers);

} // namespace AppVolumeKeymap

} // namespace vellomira
