#pragma once

namespace vellomira {

// The interceptor's answer to one key event.
enum class FinderKeyAction {
    // Let the event go on unchanged.
    pass,
    // Let the event go on, and treat what is known of the file manager's focus and
    // selection as stale.
    invalidateContext,
    // Swallow the event.
    suppress,
    // Swallow the event and open the selection.
    open,
    // Swallow the event and start renaming the selected item.
    rename,
    // Swallow the event and move the selection to the Trash.
    moveToTrash,
};

// Whether a key-down with this answer cancels a move to the Trash still waiting to run: every
// answer does but `suppress`, so only the tail of a key already taken over leaves it alone.
constexpr bool cancelsPendingTrash(FinderKeyAction action) {
    return action != FinderKeyAction::suppress;
}

} // namespace vellomira
