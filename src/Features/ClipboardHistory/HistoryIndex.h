#pragma once

#include "Features/ClipboardHistory/ClipboardItem.h"
#include "Features/ClipboardHistory/ItemList.h"

#include <QByteArray>
#include <QList>

namespace vellomira {

// The saved history document: compact JSON, keys in a fixed order, read all or nothing.
struct HistoryIndex {
    static constexpr qint64 currentVersion = 1;

    qint64 version = currentVersion;
    QList<ClipboardItem> items;
    QList<ItemList> lists;

    static HistoryIndex make(QList<ClipboardItem> items, QList<ItemList> lists) {
        return HistoryIndex{currentVersion, std::move(items), std::move(lists)};
    }

    QByteArray encoded() const;
    // Reads a whole document or throws `HistoryDecodingError`; the version is read, not
    // judged. A document handed over with std::move is decoded in its own bytes, without the
    // copy of several megabytes that a long history would cost otherwise.
    static HistoryIndex decoded(QByteArray json);

    friend bool operator==(const HistoryIndex&, const HistoryIndex&) = default;
};

} // namespace vellomira
