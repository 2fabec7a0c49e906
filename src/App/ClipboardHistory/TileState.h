#pragma once

#include "Features/ClipboardHistory/ClipboardHistorySettings.h"

#include <optional>

namespace vellomira {

// What the grid tells one tile besides its entry.
struct TileState {
    ClipboardHistorySettings::TileSize size = ClipboardHistorySettings::TileSize::medium;
    bool isSelected = false;
    bool isFocused = false;
    // The ⌘-number of the entry, 1 to 9.
    std::optional<int> shortcut;
    bool alwaysShowInfo = false;
    // A private entry may show its text.
    bool revealPrivate = false;
    // The pointer is over the tile.
    bool hovering = false;

    friend bool operator==(const TileState&, const TileState&) = default;
};

} // namespace vellomira
