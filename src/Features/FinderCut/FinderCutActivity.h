#pragma once

namespace vellomira {

// The state of a pending Finder cut, as the Finder-cut feature reports it when it changes.
enum class FinderCutActivity {
    // Nothing pending.
    idle,
    // ⌘X was pressed on a selection; the copy is being made and verified.
    preparing,
    // The copy is verified: ⌘V in another folder moves the items.
    ready,
};

} // namespace vellomira
