#pragma once

#include "Features/ClipboardHistory/ClipboardItem.h"
#include "Features/ClipboardHistory/HistoryIndex.h"
#include "Features/ClipboardHistory/HistoryLimit.h"
#include "Features/ClipboardHistory/ItemList.h"
#include "Features/ClipboardHistory/Removal.h"
#include "Support/Date.h"

#include <QList>
#include <QUuid>
#include <optional>

namespace vellomira {

// The clipboard history in memory: entries newest first and the user's lists, with every
// change the program makes to them. A plain value: no I/O, and the only time it knows is the
// one passed in. Identifiers that name nothing are passed over; no operation fails.
//
// An entry is protected while it is a favourite or a member of a list: no limit and no
// clearing removes it.
class HistoryStore {
public:
    class RecordResult {
    public:
        enum class Kind { inserted, promoted };

        static RecordResult inserted(QUuid id) { return RecordResult(Kind::inserted, id); }
        static RecordResult promoted(QUuid id) { return RecordResult(Kind::promoted, id); }

        Kind kind() const { return kind_; }
        // The entry now at the top.
        QUuid id() const { return id_; }

        friend bool operator==(const RecordResult&, const RecordResult&) = default;

    private:
        RecordResult(Kind kind, QUuid id) : kind_(kind), id_(id) {}

        Kind kind_;
        QUuid id_;
    };

    HistoryStore() = default;
    // Takes the document's items and lists as they are.
    explicit HistoryStore(HistoryIndex index);

    HistoryIndex index() const;
    const QList<ClipboardItem>& items() const { return items_; }
    const QList<ItemList>& lists() const { return lists_; }

    std::optional<ClipboardItem> item(const QUuid& id) const;
    std::optional<ItemList> list(const QUuid& id) const;
    bool isProtected(const QUuid& id) const;

    // A copy whose fingerprint is already in the history moves that entry to the top, taking
    // the new copy's last use and source (window title included, also when absent); otherwise
    // the new entry goes on top. No limit is applied here.
    RecordResult record(ClipboardItem item);
    // `ids` are distinct; with `promote` the entries move to the top in the given order.
    void markUsed(const QList<QUuid>& ids, Date date, bool promote);
    void setFavorite(bool isFavorite, const QList<QUuid>& ids);
    void setLinkTitle(const std::optional<QString>& title, const QUuid& id);
    // Private entries never get a window title: it could tell what was copied.
    void setWindowTitle(const std::optional<QString>& title, const QUuid& id);

    Removal remove(const QList<QUuid>& ids);
    void restore(const Removal& removal);
    // Removes unprotected entries beyond the limit (and always beyond `HistoryLimit::hardCap`);
    // returns their identifiers, top first.
    QList<QUuid> enforce(const HistoryLimit& limit, Date now);
    QList<QUuid> clearUnprotected();

    QUuid createList(const QString& name, const QUuid& id);
    void renameList(const QUuid& id, const QString& name);
    void deleteList(const QUuid& id);
    void add(const QList<QUuid>& ids, const QUuid& listID);
    void removeFromList(const QList<QUuid>& ids, const QUuid& listID);

    friend bool operator==(const HistoryStore& a, const HistoryStore& b) {
        return a.items_ == b.items_ && a.lists_ == b.lists_;
    }

private:
    // What the walks over the whole history read of each entry, kept beside `items_` in the
    // same order: a few bytes per entry instead of whole entries keep a walk over ten thousand
    // of them inside the processor's caches.
    struct Slot {
        QUuid id;
        size_t fingerprintKey = 0;
        Date lastUsedAt;
        bool isFavorite = false;
    };

    class IdSet;

    static Slot slotFor(const ClipboardItem& item);
    IdSet listedIDs() const;
    void moveToTop(qsizetype index);
    // Removes the entries at these ascending places, whose identifiers `removed` holds.
    Removal removeAt(const QList<qsizetype>& positions, const IdSet& removed);
    void rebuildSlots();
    qsizetype indexOfItem(const QUuid& id) const;
    ItemList* findList(const QUuid& id);

    QList<ClipboardItem> items_;
    QList<ItemList> lists_;
    QList<Slot> slots_;
};

} // namespace vellomira
