#include "Features/ClipboardHistory/HistoryStore.h"

#include <QSet>
#include <algorithm>
#include <bitset>
#include <utility>
#include <vector>

namespace vellomira {

namespace {

// A set of identifiers for walks over the whole history. Most walks ask about entries that
// are not in the set, so a small bit filter over the identifier's first bytes answers them
// before any hashing; a handful of identifiers are then compared directly.
class IdSet {
public:
    IdSet() = default;
    explicit IdSet(const QList<QUuid>& ids) {
        for (const QUuid& id : ids) {
            insert(id);
        }
    }

    void insert(const QUuid& id) {
        filter_.set(slot(id));
        if (large_.isEmpty() && small_.size() < smallLimit) {
            if (std::find(small_.begin(), small_.end(), id) == small_.end()) {
                small_.push_back(id);
            }
            return;
        }
        if (large_.isEmpty()) {
            large_ = QSet<QUuid>(small_.begin(), small_.end());
            small_.clear();
        }
        large_.insert(id);
    }

    bool contains(const QUuid& id) const {
        if (!filter_.test(slot(id))) {
            return false;
        }
        if (large_.isEmpty()) {
            return std::find(small_.begin(), small_.end(), id) != small_.end();
        }
        return large_.contains(id);
    }

    bool isEmpty() const { return small_.empty() && large_.isEmpty(); }

private:
    static constexpr std::size_t smallLimit = 16;
    static constexpr std::size_t filterBits = 4096;

    static std::size_t slot(const QUuid& id) {
        return (id.data1 ^ id.data2 ^ (std::size_t(id.data3) << 16)) % filterBits;
    }

    std::bitset<filterBits> filter_;
    std::vector<QUuid> small_;
    QSet<QUuid> large_;
};

IdSet listedIDs(const QList<ItemList>& lists) {
    IdSet listed;
    for (const ItemList& list : lists) {
        for (const QUuid& id : list.itemIDs) {
            listed.insert(id);
        }
    }
    return listed;
}

} // namespace

HistoryStore::HistoryStore(HistoryIndex index)
    : items_(std::move(index.items)), lists_(std::move(index.lists)) {}

HistoryIndex HistoryStore::index() const {
    return HistoryIndex::make(items_, lists_);
}

qsizetype HistoryStore::indexOfItem(const QUuid& id) const {
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_[i].id == id) {
            return i;
        }
    }
    return -1;
}

ItemList* HistoryStore::findList(const QUuid& id) {
    for (ItemList& list : lists_) {
        if (list.id == id) {
            return &list;
        }
    }
    return nullptr;
}

std::optional<ClipboardItem> HistoryStore::item(const QUuid& id) const {
    const qsizetype index = indexOfItem(id);
    return index < 0 ? std::nullopt : std::optional(items_[index]);
}

std::optional<ItemList> HistoryStore::list(const QUuid& id) const {
    for (const ItemList& list : lists_) {
        if (list.id == id) {
            return list;
        }
    }
    return std::nullopt;
}

bool HistoryStore::isProtected(const QUuid& id) const {
    const qsizetype index = indexOfItem(id);
    if (index >= 0 && items_[index].isFavorite) {
        return true;
    }
    return std::ranges::any_of(lists_,
                               [&](const ItemList& list) { return list.itemIDs.contains(id); });
}

HistoryStore::RecordResult HistoryStore::record(ClipboardItem item) {
    const auto fingerprintSize = item.fingerprint.size();
    for (qsizetype i = 0; i < items_.size(); ++i) {
        ClipboardItem& existing = items_[i];
        // The size test keeps the scan from touching most fingerprints' text at all.
        if (existing.fingerprint.size() != fingerprintSize ||
            existing.fingerprint != item.fingerprint) {
            continue;
        }
        existing.lastUsedAt = item.lastUsedAt;
        existing.sourceBundleID = std::move(item.sourceBundleID);
        existing.sourceName = std::move(item.sourceName);
        existing.windowTitle = std::move(item.windowTitle);
        const QUuid id = existing.id;
        items_.move(i, 0);
        return RecordResult::promoted(id);
    }
    const QUuid id = item.id;
    items_.prepend(std::move(item));
    return RecordResult::inserted(id);
}

void HistoryStore::markUsed(const QList<QUuid>& ids, Date date, bool promote) {
    const IdSet wanted(ids);
    for (ClipboardItem& item : items_) {
        if (wanted.contains(item.id)) {
            item.lastUsedAt = date;
        }
    }
    if (!promote) {
        return;
    }
    QList<ClipboardItem> reordered;
    reordered.reserve(items_.size());
    for (const QUuid& id : ids) {
        if (const qsizetype index = indexOfItem(id); index >= 0) {
            reordered.append(items_[index]);
        }
    }
    for (ClipboardItem& item : items_) {
        if (!wanted.contains(item.id)) {
            reordered.append(std::move(item));
        }
    }
    items_ = std::move(reordered);
}

void HistoryStore::setFavorite(bool isFavorite, const QList<QUuid>& ids) {
    const IdSet wanted(ids);
    for (ClipboardItem& item : items_) {
        if (wanted.contains(item.id)) {
            item.isFavorite = isFavorite;
        }
    }
}

void HistoryStore::setLinkTitle(const std::optional<QString>& title, const QUuid& id) {
    if (const qsizetype index = indexOfItem(id); index >= 0) {
        items_[index].linkTitle = title;
    }
}

void HistoryStore::setWindowTitle(const std::optional<QString>& title, const QUuid& id) {
    if (const qsizetype index = indexOfItem(id); index >= 0 && !items_[index].isPrivate) {
        items_[index].windowTitle = title;
    }
}

Removal HistoryStore::remove(const QList<QUuid>& ids) {
    const IdSet removed(ids);
    Removal removal;
    if (removed.isEmpty()) {
        return removal;
    }
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (removed.contains(items_[i].id)) {
            removal.entries.append({i, items_[i]});
        }
    }
    for (ItemList& list : lists_) {
        bool changed = false;
        for (qsizetype i = 0; i < list.itemIDs.size(); ++i) {
            if (removed.contains(list.itemIDs[i])) {
                removal.memberships.append({list.id, i, list.itemIDs[i]});
                changed = true;
            }
        }
        if (changed) {
            list.itemIDs.removeIf([&](const QUuid& id) { return removed.contains(id); });
        }
    }
    if (!removal.entries.isEmpty()) {
        items_.removeIf([&](const ClipboardItem& item) { return removed.contains(item.id); });
    }
    return removal;
}

void HistoryStore::restore(const Removal& removal) {
    IdSet present;
    for (const ClipboardItem& item : items_) {
        present.insert(item.id);
    }
    std::vector<const Removal::Entry*> missing;
    for (const Removal::Entry& entry : removal.entries) {
        if (!present.contains(entry.item.id)) {
            present.insert(entry.item.id);
            missing.push_back(&entry);
        }
    }
    // A removal records strictly ascending places; a record made otherwise takes the slow road,
    // whose order of insertion is the rule.
    const bool ascending =
        (missing.empty() || missing.front()->position >= 0) &&
        std::adjacent_find(missing.begin(), missing.end(), [](const auto* a, const auto* b) {
            return a->position >= b->position;
        }) == missing.end();
    if (ascending) {
        // Inserting in ascending order with each place clamped to the current length is a
        // merge: one pass instead of shifting the history once per entry.
        QList<ClipboardItem> merged;
        merged.reserve(items_.size() + static_cast<qsizetype>(missing.size()));
        qsizetype next = 0;
        for (const Removal::Entry* entry : missing) {
            while (merged.size() < entry->position && next < items_.size()) {
                merged.append(std::move(items_[next++]));
            }
            merged.append(entry->item);
        }
        while (next < items_.size()) {
            merged.append(std::move(items_[next++]));
        }
        items_ = std::move(merged);
    } else {
        for (const Removal::Entry* entry : missing) {
            items_.insert(std::clamp<qint64>(entry->position, 0, items_.size()), entry->item);
        }
    }
    for (const Removal::Membership& membership : removal.memberships) {
        ItemList* list = findList(membership.listID);
        if (!list || list->itemIDs.contains(membership.itemID)) {
            continue;
        }
        list->itemIDs.insert(std::clamp<qint64>(membership.position, 0, list->itemIDs.size()),
                             membership.itemID);
    }
}

QList<QUuid> HistoryStore::enforce(const HistoryLimit& limit, Date now) {
    const IdSet listed = listedIDs(lists_);
    const double maximumAge = static_cast<double>(limit.value()) * 86400;
    QList<QUuid> doomed;
    qint64 counted = 0;
    for (const ClipboardItem& item : items_) {
        if (item.isFavorite || listed.contains(item.id)) {
            continue;
        }
        ++counted;
        const bool tooOld = limit.kind() == HistoryLimit::Kind::days &&
                            now.secondsSince(item.lastUsedAt) > maximumAge;
        const bool tooMany = limit.kind() == HistoryLimit::Kind::count && counted > limit.value();
        if (tooOld || tooMany || counted > HistoryLimit::hardCap) {
            doomed.append(item.id);
        }
    }
    if (doomed.isEmpty()) {
        return doomed;
    }
    return remove(doomed).itemIDs();
}

QList<QUuid> HistoryStore::clearUnprotected() {
    const IdSet listed = listedIDs(lists_);
    QList<QUuid> doomed;
    for (const ClipboardItem& item : items_) {
        if (!item.isFavorite && !listed.contains(item.id)) {
            doomed.append(item.id);
        }
    }
    return remove(doomed).itemIDs();
}

QUuid HistoryStore::createList(const QString& name, const QUuid& id) {
    lists_.append(ItemList{id, name, {}});
    return id;
}

void HistoryStore::renameList(const QUuid& id, const QString& name) {
    if (ItemList* list = findList(id)) {
        list->name = name;
    }
}

void HistoryStore::deleteList(const QUuid& id) {
    lists_.removeIf([&](const ItemList& list) { return list.id == id; });
}

void HistoryStore::add(const QList<QUuid>& ids, const QUuid& listID) {
    ItemList* list = findList(listID);
    if (!list || ids.isEmpty()) {
        return;
    }
    for (const QUuid& id : ids) {
        if (indexOfItem(id) >= 0 && !list->itemIDs.contains(id)) {
            list->itemIDs.append(id);
        }
    }
}

void HistoryStore::removeFromList(const QList<QUuid>& ids, const QUuid& listID) {
    if (ItemList* list = findList(listID)) {
        const IdSet removed(ids);
        list->itemIDs.removeIf([&](const QUuid& id) { return removed.contains(id); });
    }
}

} // namespace vellomira
