#pragma once

#include "Features/ClipboardHistory/ClipboardItem.h"

#include <QList>
#include <QUuid>

namespace vellomira {

// The undo record of one removal from the history: the removed entries with their former
// positions (ascending) and the list places their identifiers held (list by list, ascending
// within each list). Handing it back to `HistoryStore::restore` with nothing changed in
// between gives back exactly the store before the removal.
struct Removal {
    struct Entry {
        qint64 position = 0;
        ClipboardItem item;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Membership {
        QUuid listID;
        qint64 position = 0;
        QUuid itemID;

        friend bool operator==(const Membership&, const Membership&) = default;
    };

    QList<Entry> entries;
    QList<Membership> memberships;

    QList<QUuid> itemIDs() const {
        QList<QUuid> ids;
        ids.reserve(entries.size());
        for (const Entry& entry : entries) {
            ids.append(entry.item.id);
        }
        return ids;
    }

    friend bool operator==(const Removal&, const Removal&) = default;
};

} // namespace vellomira
