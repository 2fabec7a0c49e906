#include "App/ClipboardHistory/HistoryDragData.h"

#include "Host/Linux/PasteboardTypes.h"

namespace vellomira {

const QString HistoryDragData::internalFormat =
    PasteboardTypes::formatForType(HistoryItemDrag::internalType);

HistoryDragData::HistoryDragData(HistoryItemDrag::Payload payload)
    : payload_(std::move(payload)), offered_(PasteboardTypes::formats({payload_.representations})) {
}

QStringList HistoryDragData::formats() const {
    QStringList formats;
    for (const auto& [format, data] : offered_) {
        formats.append(format);
    }
    return formats;
}

bool HistoryDragData::hasFormat(const QString& format) const {
    return format == internalFormat || formats().contains(format);
}

QVariant HistoryDragData::retrieveData(const QString& format, QMetaType type) const {
    Q_UNUSED(type);
    if (format == internalFormat) {
        return payload_.internal;
    }
    for (const auto& [offered, data] : offered_) {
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
