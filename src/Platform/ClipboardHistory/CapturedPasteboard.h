#pragma once

#include "Features/ClipboardHistory/PasteboardRepresentation.h"
#include "Platform/ClipboardHistory/SourceApp.h"

#include <QList>
#include <optional>

namespace vellomira {

// One pasteboard change that the monitor kept, handed to the history for capture.
struct CapturedPasteboard {
    // One list per pasteboard item that kept at least one representation, in pasteboard order.
    QList<PasteboardItem> items;
    // The capture policy's verdict.
    bool isPrivate = false;
    // The application in front when the change was seen.
    std::optional<SourceApp> source;

    friend bool operator==(const CapturedPasteboard&, const CapturedPasteboard&) = default;
};

} // namespace vellomira
