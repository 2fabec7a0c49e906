#include "Features/ClipboardHistory/ClipboardItem.h"

#include <utility>

namespace vellomira {

ClipboardItem ClipboardItem::make(Fields fields) {
    ClipboardItem item;
    item.id = fields.id;
    item.isPrivate = fields.isPrivate;
    if (!fields.isPrivate) {
        item.kind = fields.kind;
        item.detail = fields.detail;
        item.text = std::move(fields.text);
        item.byteCount = fields.byteCount;
    }
    item.sourceBundleID = std::move(fields.sourceBundleID);
    item.sourceName = std::move(fields.sourceName);
    item.windowTitle = std::move(fields.windowTitle);
    item.firstCopiedAt = fields.copiedAt;
    item.lastUsedAt = fields.copiedAt;
    item.fingerprint = std::move(fields.fingerprint);
    item.pasteboardTypes = std::move(fields.pasteboardTypes);
    item.isFavorite = fields.isFavorite;
    item.linkTitle = std::move(fields.linkTitle);
    return item;
}

} // namespace vellomira
