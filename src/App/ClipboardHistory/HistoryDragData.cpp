#include "App/ClipboardHistory/HistoryDragData.h"

#include "Host/Linux/PasteboardTypes.h"

namespace vellomira {

const QString HistoryDragData::internalFormat =
    PasteboardTypes::formatForType(HistoryItemDrag::internalType);

HistoryDragData::HistoryDragData(HistoryItemDrag::Payload payload) : payload_(std::move(payload)) {
    // The formats' names, from the representations with a long list of files cut to its first
    // one: the names do not change with its length, and the desktop's forms of a million files
    // are made when a drop asks for them, not as the drag starts.
    Pasteboard::Item named = payload_.representations;
    for (Pasteboard::Representation& representation : named) {
        if (representation.type == PasteboardTypes::fileURLListType) {
            const qsizetype end = representation.data.indexOf('\n');
            if (end >= 0) {
                representation.data.truncate(end);
            }
        }
    }
    for (const auto& [format, data] : PasteboardTypes::formats({named})) {
        formats_.append(format);
    }
}

QStringList HistoryDragData::formats() const {
    return formats_;
}

bool HistoryDragData::hasFormat(const QString& format) const {
    return format == internalFormat || formats_.contains(format);
}

QVariant HistoryDragData::retrieveData(const QString& format, QMetaType type) const {
    Q_UNUSED(type);
    if (format == internalFormat) {
        return payload_.internal;
    }
    if (!formats_.contains(format)) {
        return QVariant();
    }
    if (!offered_) {
        offered_ = PasteboardTypes::formats(
            {payload_.whole ? payload_.whole() : payload_.representations});
    }
    for (const auto& [offered, data] : *offered_) {
        if (offered == format) {
            return data;
        }
    }
    return QVariant();
}

bool HistoryDragData::carriesEntries(const QMimeData* data) {
    return qobject_cast<const HistoryDragData*>(data) != nullptr;
}

QList<HistoryItemDrag::DroppedItem> HistoryDragData::droppedItems(const QMimeData* data) {
    const auto* own = qobject_cast<const HistoryDragData*>(data);
    if (own == nullptr) {
        return {HistoryItemDrag::DroppedItem{false, {}}};
    }
    const QByteArray payload = own->payload_.internal;
    return {HistoryItemDrag::DroppedItem{
        true, [payload](std::function<void(std::optional<QByteArray>)> done) { done(payload); }}};
}

} // namespace vellomira
