// The history panel's edits: removal with undo, favourites, lists and clearing.
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"

namespace vellomira {

Removal ClipboardHistoryFeature::remove(const QList<QUuid>& ids) {
    return changeStore([&](HistoryStore& store) { return store.remove(ids); });
}

void ClipboardHistoryFeature::restore(const Removal& removal) {
    changeStore([&](HistoryStore& store) { store.restore(removal); });
}

void ClipboardHistoryFeature::setFavorite(bool isFavorite, const QList<QUuid>& ids) {
    changeStore([&](HistoryStore& store) { store.setFavorite(isFavorite, ids); });
}

QUuid ClipboardHistoryFeature::createList(const QString& name) {
    const QUuid id = QUuid::createUuid();
    changeStore([&](HistoryStore& store) { store.createList(name, id); });
    return id;
}

void ClipboardHistoryFeature::renameList(const QUuid& id, const QString& name) {
    changeStore([&](HistoryStore& store) { store.renameList(id, name); });
}

void ClipboardHistoryFeature::deleteList(const QUuid& id) {
    changeStore([&](HistoryStore& store) { store.deleteList(id); });
}

void ClipboardHistoryFeature::add(const QList<QUuid>& ids, const QUuid& listID) {
    changeStore([&](HistoryStore& store) { store.add(ids, listID); });
}

void ClipboardHistoryFeature::removeFromList(const QList<QUuid>& ids, const QUuid& listID) {
    changeStore([&](HistoryStore& store) { store.removeFromList(ids, listID); });
}

std::unique_ptr<HistoryDiskStore> ClipboardHistoryFeature::openStoppedStore(HistoryIndex& loaded) {
    std::unique_ptr<HistoryDiskStore> disk =
        HistoryDiskStore::openExisting(environment_.rootDirectory, cipher_, diskServices());
    if (!disk) {
        return nullptr;
    }
    // Items kept in memory after a failed save are on disk only as payload files: opening
    // the store must not take those for orphans.
    QSet<QUuid> unsaved;
    if (unsavedChanges_) {
        for (const ClipboardItem& item : store_.items()) {
            unsaved.insert(item.id);
        }
    }
    loaded = disk->start(unsaved);
    return disk;
}

void ClipboardHistoryFeature::commitRemovals(const QList<Removal>& removals) {
    QList<QUuid> gone;
    for (const Removal& removal : removals) {
        for (const QUuid& id : removal.itemIDs()) {
            if (!store_.item(id)) {
                gone.append(id);
            }
        }
    }
    if (gone.isEmpty()) {
        return;
    }
    if (disk_) {
        disk_->deleteItemsOnceSaved(gone);
        return;
    }
    if (isRunning_) {
        return;
    }
    HistoryIndex loaded;
    std::unique_ptr<HistoryDiskStore> disk;
    try {
        disk = openStoppedStore(loaded);
    } catch (const std::exception&) {
        return;
    }
    if (!disk) {
        return;
    }
    QSet<QUuid> listed;
    for (const ClipboardItem& item : std::as_const(loaded.items)) {
        listed.insert(item.id);
    }
    QList<QUuid> deletable;
    for (const QUuid& id : std::as_const(gone)) {
        if (!listed.contains(id)) {
            deletable.append(id);
        }
    }
    disk->deleteItems(deletable);
}

bool ClipboardHistoryFeature::clearHistory() {
    if (disk_) {
        changeStore([](HistoryStore& store) { store.clearUnprotected(); });
        if (!disk_->flush()) {
            return false;
        }
        QSet<QUuid> keeping;
        for (const ClipboardItem& item : store_.items()) {
            keeping.insert(item.id);
        }
        // The index that no longer names the cleared items is on disk now.
        disk_->purge(keeping);
        return true;
    }
    HistoryIndex loaded;
    std::unique_ptr<HistoryDiskStore> disk;
    try {
        disk = openStoppedStore(loaded);
    } catch (const std::exception&) {
        return false;
    }
    if (!disk) {
        if (unsavedChanges_) {
            // Nothing is on disk to clear, but the history kept in memory is written by the
            // next start: cleared now, it cannot come back then.
            changeStore([](HistoryStore& store) { store.clearUnprotected(); });
        }
        return true;
    }
    HistoryStore cleared = unsavedChanges_ ? store_ : HistoryStore(std::move(loaded));
    cleared.clearUnprotected();
    if (!disk->write(cleared.index())) {
        return false;
    }
    unsavedChanges_ = false;
    QSet<QUuid> keeping;
    for (const ClipboardItem& item : cleared.items()) {
        keeping.insert(item.id);
    }
    disk->purge(keeping);
    setStore(std::move(cleared));
    return true;
}

bool ClipboardHistoryFeature::saveUnsavedChanges() {
    if (!unsavedChanges_ || disk_) {
        return true;
    }
    // The same store a start would open: what is kept in memory is newer than the index on
    // disk, so its payload files are no orphans.
    HistoryDiskStore disk(environment_.rootDirectory, cipher_, diskServices());
    try {
        QSet<QUuid> unsaved;
        for (const ClipboardItem& item : store_.items()) {
            unsaved.insert(item.id);
        }
        disk.start(unsaved);
    } catch (const std::exception&) {
        // The directory or its index cannot be opened: the changes stay in memory.
        return false;
    }
    if (!disk.write(store_.index())) {
        return false;
    }
    unsavedChanges_ = false;
    return true;
}

} // namespace vellomira
