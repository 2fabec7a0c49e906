#pragma once

#include <QList>
#include <QString>
#include <QUuid>

namespace vellomira {

// A user list of history entries, its members in the user's order.
struct ItemList {
    QUuid id;
    QString name;
    QList<QUuid> itemIDs;

    friend bool operator==(const ItemList&, const ItemList&) = default;
};

} // namespace vellomira

Q_DECLARE_TYPEINFO(vellomira::ItemList, Q_RELOCATABLE_TYPE);
