#pragma once

#include "Host/Pasteboard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace vellomira {

// Dragging history entries out of the panel and onto its lists. A drag offers the entries'
// own pasteboard types, each type once, and the internal type, whose data only this program
// can read: the dragged ids in upper-case canonical form, one per line, in UTF-8.
namespace HistoryItemDrag {

inline const QString internalType = QStringLiteral("app.vellomira.history-item-id");

struct Payload {
    // The types other programs are offered, in order, each with the data of the first dragged
    // entry that has it.
    std::vector<Pasteboard::Representation> representations;
    // The data of the internal type.
    QByteArray internal;
    // The offered types' data as a drop takes it, read when it asks: `representations` may
    // stand for a list of files by its first file. Without it they are whole.
    std::function<std::vector<Pasteboard::Representation>()> whole;
};

// What a drop brings, one per dropped item: whether it carries the internal type, and how to
// ask for that data. `load` may answer later and on any thread; nothing means no data.
struct DroppedItem {
    bool hasInternalType = false;
    std::function<void(std::function<void(std::optional<QByteArray>)>)> load;
};

QByteArray encode(const QList<QUuid>& ids);
// The ids of a payload: lines that are no UUID are skipped; nothing at all for data that is
// not UTF-8.
std::optional<QList<QUuid>> decode(const QByteArray& data);

} // namespace HistoryItemDrag

} // namespace vellomira
