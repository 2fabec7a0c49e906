#pragma once

#include "App/ClipboardHistory/HistoryItemDrag.h"

#include <QMimeData>
#include <QStringList>
#include <optional>

namespace vellomira {

// What a tile drag carries. Other programs are offered the entries' own types as the desktop
// names them; the internal type is not among the offered formats, so only this program, which
// gets this very object for its own drops, can read it.
class HistoryDragData final : public QMimeData {
    Q_OBJECT

public:
    static const QString internalFormat;

    explicit HistoryDragData(HistoryItemDrag::Payload payload);

    QStringList formats() const override;
    bool hasFormat(const QString& format) const override;

    // The dropped items a drop brings, for the panel model: one item that carries the
    // internal type when the drag is this program's own, else one that does not.
    static QList<HistoryItemDrag::DroppedItem> droppedItems(const QMimeData* data);
    static bool carriesEntries(const QMimeData* data);

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    HistoryItemDrag::Payload payload_;
    QStringList formats_;
    // Made at the first drop that asks for the data.
    mutable std::optional<std::vector<std::pair<QString, QByteArray>>> offered_;
};

} // namespace vellomira
