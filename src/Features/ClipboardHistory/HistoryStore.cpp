#include "Features/ClipboardHistory/HistoryStore.h"

#include <QSet>
#include <algorithm>
#include <bitset>
#include <cstring>
#include <utility>
#include <vector>

namespace vellomira {

// A set of identifiers for walks over the whole history. Most walks ask about entries that
// are not in the set, so a small bit filter over the identifier's first bytes answers them
// before any hashing; a handful of identifiers are then compared directly.
class HistoryStore::IdSet {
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

HistoryStore::IdSet HistoryStore::listedIDs() const {
    IdSet listed;
    for (const ItemList& list : lists_) {
        for (const QUuid& id : list.itemIDs) {
            listed.insert(id);
        }
    }
    return listed;
}

HistoryStore::HistoryStore(HistoryIndex index)
    : items_(std::move(index.items)), lists_(std::move(index.lists)) {
    rebuildSlots();
}

void HistoryStore::moveToTop(qsizetype index) {
    // Entries are relocatable (declared so to Qt, which moves them as raw memory itself), so
    // the entries above this one shift down by one slot in a single memmove, where moving
    // them one by one would run every member's move for each of them.
    static_assert(QTypeInfo<ClipboardItem>::isRelocatable);
    ClipboardItem* entries = items_.data();
    alignas(ClipboardItem) unsigned char held[sizeof(ClipboardItem)];
    std::memcpy(held, static_cast<void*>(entries + index), sizeof(ClipboardItem));
    std::memmove(static_cast<void*>(entries + 1), static_cast<void*>(entries),
                 static_cast<std::size_t>(index) * sizeof(ClipboardItem));
    std::memcpy(static_cast<void*>(entries), held, sizeof(ClipboardItem));

    Slot* slots = slots_.data();
    const Slot slot = slots[index];
    std::memmove(slots + 1, slots, static_cast<std::size_t>(index) * sizeof(Slot));
    slots[0] = slot;
    slots[0].lastUsedAt = items_[0].lastUsedAt;
}

HistoryStore::Slot HistoryStore::slotFor(const ClipboardItem& item) {
    return Slot{item.id, qHash(item.fingerprint), item.lastUsedAt, item.isFavorite};
}

void HistoryStore::rebuildSlots() {
    slots_.clear();
    slots_.reserve(items_.size());
    for (const ClipboardItem& item : items_) {
        slots_.append(slotFor(item));
    }
}

HistoryIndex HistoryStore::index() const {
    return HistoryIndex::make(items_, lists_);
}

qsizetype HistoryStore::indexOfItem(const QUuid& id) const {
    for (qsizetype i = 0; i < slots_.size(); ++i) {
        if (slots_[i].id == id) {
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
    const size_t key = qHash(item.fingerprint);
    for (qsizetype index = 0; index < slots_.size(); ++index) {
        if (slots_[index].fingerprintKey != key || items_[index].fingerprint != item.fingerprint) {
            continue;
        }
        ClipboardItem& existing = items_[index];
        existing.lastUsedAt = item.lastUsedAt;
        existing.sourceBundleID = std::move(item.sourceBundleID);
        existing.sourceName = std::move(item.sourceName);
        existing.windowTitle = std::move(item.windowTitle);
        const QUuid id = existing.id;
        moveToTop(index);
        return RecordResult::promoted(id);
    }
    const QUuid id = item.id;
    slots_.prepend(slotFor(item));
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
        rebuildSlots();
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
    rebuildSlots();
}

void HistoryStore::setFavorite(bool isFavorite, const QList<QUuid>& ids) {
    const IdSet wanted(ids);
    for (ClipboardItem& item : items_) {
        if (wanted.contains(item.id)) {
            item.isFavorite = isFavorite;
        }
    }
    for (Slot& slot : slots_) {
        if (wanted.contains(slot.id)) {
            slot.isFavorite = isFavorite;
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
    if (removed.isEmpty()) {
        return Removal();
    }
    QList<qsizetype> positions;
    for (qsizetype index = 0; index < slots_.size(); ++index) {
        if (removed.contains(slots_[index].id)) {
            positions.append(index);
        }
    }
    return removeAt(positions, removed);
}

Removal HistoryStore::removeAt(const QList<qsizetype>& positions, const IdSet& removed) {
    Removal removal;
    removal.entries.reserve(positions.size());
    for (const qsizetype position : positions) {
        removal.entries.append({position, items_[position]});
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
    constexpr qsizetype fewEntries = 8;
    if (positions.size() <= fewEntries) {
        // The usual removal, a few entries near the bottom after a capture, shifts almost
        // nothing when erased from the bottom up.
        for (auto position = positions.crbegin(); position != positions.crend(); ++position) {
            items_.removeAt(*position);
            slots_.removeAt(*position);
        }
    } else {
        items_.removeIf([&](const ClipboardItem& item) { return removed.contains(item.id); });
        slots_.removeIf([&](const Slot& slot) { return removed.contains(slot.id); });
    }
    return removal;
}

void HistoryStore::restore(const Removal& removal) {
    IdSet present;
    for (const Slot& slot : slots_) {
        present.insert(slot.id);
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
    rebuildSlots();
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
    const IdSet listed = listedIDs();
    const bool byDays = limit.kind() == HistoryLimit::Kind::days;
    const qint64 maximumCount =
        byDays ? HistoryLimit::hardCap : std::min(limit.value(), HistoryLimit::hardCap);
    const double maximumAge = static_cast<double>(limit.value()) * 86400;
    QList<qsizetype> positions;
    IdSet doomed;
    qint64 counted = 0;
    const bool anyListed = !listed.isEmpty();
    for (qsizetype index = 0; index < slots_.size(); ++index) {
        const Slot& slot = slots_[index];
        if (slot.isFavorite || (anyListed && listed.contains(slot.id))) {
            continue;
        }
        ++counted;
        if (counted > maximumCount || (byDays && now.secondsSince(slot.lastUsedAt) > maximumAge)) {
            positions.append(index);
            doomed.insert(slot.id);
        }
    }
    if (positions.isEmpty()) {
        return {};
    }
    return removeAt(positions, doomed).itemIDs();
}

QList<QUuid> HistoryStore::clearUnprotected() {
    const IdSet listed = listedIDs();
    QList<qsizetype> positions;
    IdSet doomed;
    for (qsizetype index = 0; index < slots_.size(); ++index) {
        if (!slots_[index].isFavorite && !listed.contains(slots_[index].id)) {
            positions.append(index);
            doomed.insert(slots_[index].id);
        }
    }
    return removeAt(positions, doomed).itemIDs();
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
