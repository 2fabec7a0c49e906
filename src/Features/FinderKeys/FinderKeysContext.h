#pragma once

namespace vellomira {

// What the caller knows of the file manager at one key.
struct FinderKeysContext {
    // The file manager is the frontmost application.
    bool finderFrontmost = false;
    // The event is addressed to the file-manager process that is frontmost.
    bool keyTargetIsFinder = false;
    // The caller holds a recent enough description of the focused file view.
    bool fileViewFresh = false;
    // That file view has at least one selected item.
    bool hasSelection = false;

    friend constexpr bool operator==(const FinderKeysContext&, const FinderKeysContext&) = default;
};

} // namespace vellomira
