#pragma once

namespace vellomira {

// The result of choosing history entries.
enum class ChooseOutcome {
    // Written to the pasteboard and pasted into the target application.
    pasted,
    // Written to the pasteboard; pasting was not asked for.
    copied,
    // Written to the pasteboard, but the paste that was asked for was not possible.
    copiedWithoutPaste,
    // Nothing was written.
    failed,
};

} // namespace vellomira
