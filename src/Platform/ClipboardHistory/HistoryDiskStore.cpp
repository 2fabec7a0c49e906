#include "Platform/ClipboardHistory/HistoryDiskStore.h"

#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Features/ClipboardHistory/HistoryDecodingError.h"
#include "Host/Clock.h"
#include "Host/FileSystem.h"
#include "Host/WorkQueue.h"
#include "Platform/ClipboardHistory/CipherError.h"
#include "Platform/ClipboardHistory/DiskStoreError.h"
#include "Support/Json.h"

#include <cmath>

namespace vellomira {

namespace {

const QString indexName = QStringLiteral("index.json");
const QString itemsName = QStringLiteral("items");
const QString thumbsName = QStringLiteral("thumbs");
const QString setAsidePrefix = QStringLiteral("index.corrupt-");

std::optional<QUuid> uuidNamed(const QString& name) {
    const QByteArray text = name.toLatin1();
    return HistoryCoding::parseUuid(std::string_view(text.constData(), text.size()));
}

// The version the document declares, read as nothing but an integer "version" member.
std::optional<qint64> probeVersion(const QByteArray& bytes) {
    rapidjson::Document document;
    if (!json::parse(document, bytes) || !document.IsObject()) {
        return std::nullopt;
    }
    // Searched read-only: RapidJSON's mutable iterators compare ambiguously in C++20.
    const rapidjson::Document& probed = document;
    const auto found = probed.FindMember("version");
    if (found == probed.MemberEnd() || !found->value.IsInt64()) {
        return std::nullopt;
    }
    return found->value.GetInt64();
}

enum class IndexWrite { written, failed, folderGone };

// Whether `now` is still the folder the store started on: a folder that cannot be looked at
// (the disk fails) may be, and its write fails as it would.
bool sameFolder(const std::optional<FileSystem::Identity>& now,
                const std::optional<FileSystem::Identity>& started) {
    return now && started && (now->unknown || *now == *started);
}

// What a write of the index needs: where it goes, and the folder it may go in.
struct IndexTarget {
    QString root;
    std::optional<FileSystem::Identity> folder;
    QString path;
};

// Payload files are written unsynced; the index must not name them before they are on disk, or
// a crash could leave it pointing at missing or half-written payloads. A sync that fails is owed
// by the next write on the queue (`owed` belongs to the queue), whichever the main thread issued
// meanwhile. An index is never written into another folder than the store's own: in a folder
// made anew where the user removed the history, it would bring back what the user cleared.
IndexWrite writeIndexFile(FileSystem& files, const IndexTarget& target, const QByteArray& bytes,
                          QStringList payloads, QStringList& owed) {
    if (!sameFolder(files.identity(target.root), target.folder)) {
        return IndexWrite::folderGone;
    }
    payloads.append(std::exchange(owed, {}));
    if (!payloads.isEmpty() && !files.syncWrites(payloads)) {
        owed = std::move(payloads);
        return IndexWrite::failed;
    }
    return files.writeAtomically(target.path, bytes) && files.setPermissions(target.path, 0600)
               ? IndexWrite::written
               : IndexWrite::failed;
}

} // namespace

const QString HistoryDiskStore::writeQueueLabel =
    QStringLiteral("app.vellomira.clipboard-history.index");

HistoryDiskStore::HistoryDiskStore(QString root, PrivateItemCipher cipher, Services services)
    : root_(std::move(root)), cipher_(std::move(cipher)), services_(std::move(services)),
      writeQueue_(services_.workQueues->make(writeQueueLabel)) {}

HistoryDiskStore::~HistoryDiskStore() = default;

std::unique_ptr<HistoryDiskStore>
HistoryDiskStore::openExisting(const QString& root, PrivateItemCipher cipher, Services services) {
    if (!services.files->exists(root)) {
        return nullptr;
    }
    return std::make_unique<HistoryDiskStore>(root, std::move(cipher), std::move(services));
}

QString HistoryDiskStore::indexPath() const {
    return root_ + QLatin1Char('/') + indexName;
}

QString HistoryDiskStore::itemDirectory(const QUuid& id) const {
    return root_ + QLatin1Char('/') + itemsName + QLatin1Char('/') +
           QString::fromLatin1(HistoryCoding::uuidText(id));
}

QString HistoryDiskStore::thumbnailPath(const QUuid& id) const {
    return root_ + QLatin1Char('/') + thumbsName + QLatin1Char('/') +
           QString::fromLatin1(HistoryCoding::uuidText(id)) + QStringLiteral(".png");
}

void HistoryDiskStore::makeDirectory(const QString& path) {
    QString error;
    if (!services_.files->makePrivateDirectory(path, &error)) {
        throw HistoryFileError(error);
    }
}

HistoryIndex HistoryDiskStore::start(const QSet<QUuid>& alsoKeep) {
    makeDirectory(root_);
    folder_ = services_.files->identity(root_);
    if (services_.watcher) {
        folderWatch_ = services_.watcher->watch(root_, [this] { checkFolder(); });
    }
    makeDirectory(root_ + QLatin1Char('/') + itemsName);
    makeDirectory(root_ + QLatin1Char('/') + thumbsName);
    // A crash in the middle of writing the index leaves its temporary file behind; nothing
    // else ever removes it. No write of this store's index has started yet.
    services_.files->removeInterruptedWrites(indexPath());
    HistoryIndex index = loadIndex();

    bool setAsideExists = false;
    for (const QString& name : services_.files->list(root_).value_or(QStringList())) {
        setAsideExists = setAsideExists || name.startsWith(setAsidePrefix);
    }
    if (!setAsideExists) {
        QSet<QUuid> keeping = alsoKeep;
        keeping.reserve(alsoKeep.size() + index.items.size());
        for (const ClipboardItem& item : index.items) {
            keeping.insert(item.id);
        }
        removeOrphans(keeping);
    }
    // The payloads of items kept from an earlier store may never have been synced: the first
    // index that names them syncs them.
    for (const QUuid& id : alsoKeep) {
        const QString directory = itemDirectory(id);
        for (const QString& name : services_.files->list(directory).value_or(QStringList())) {
            unsyncedPayloads_.append(directory + QLatin1Char('/') + name);
        }
        unsyncedPayloads_.append(directory);
    }
    return index;
}

HistoryIndex HistoryDiskStore::loadIndex() {
    FileSystem& files = *services_.files;
    const QString path = indexPath();
    if (!files.exists(path)) {
        return HistoryIndex();
    }
    // A pipe, a device or a file past the bound in place of the index holds no history to
    // read: it is set aside like a document that does not decode, instead of hanging the start
    // on a pipe or filling the memory from /dev/zero. A folder is not: set-aside indexes are
    // deleted when the history is cleared, and a folder would go with all it holds.
    const auto readIndex = [&]() -> std::optional<QByteArray> {
        FileSystem::ReadFailure failure = FileSystem::ReadFailure::unreadable;
        std::optional<QByteArray> read = files.read(path, maximumIndexBytes, &failure);
        if (!read && failure == FileSystem::ReadFailure::unreadable) {
            throw DiskStoreError::unreadableIndex();
        }
        return read;
    };
    std::optional<QByteArray> bytes = readIndex();
    // The whole document is decoded first, in its own bytes: when it decodes, its version is
    // the one the probe would read, so the probe's own pass over the text (read again, since
    // decoding changes the bytes) is needed only for a document that does not decode.
    std::optional<HistoryIndex> decoded;
    if (bytes) {
        try {
            decoded = HistoryIndex::decoded(std::move(*bytes));
        } catch (const HistoryDecodingError&) {
            // Judged by the probe below.
            bytes = readIndex();
        }
    }
    const std::optional<qint64> version = decoded ? std::optional<qint64>(decoded->version)
                                          : bytes ? probeVersion(*bytes)
                                                  : std::nullopt;
    if (version && *version > HistoryIndex::currentVersion) {
        throw DiskStoreError::newerIndex();
    }
    if (decoded) {
        return std::move(*decoded);
    }

    const auto seconds = static_cast<qint64>(std::trunc(services_.clock->now().unixSeconds()));
    const QString stem = root_ + QLatin1Char('/') + setAsidePrefix + QString::number(seconds);
    QString target = stem + QStringLiteral(".json");
    for (int i = 1; files.exists(target); ++i) {
        target = stem + QLatin1Char('-') + QString::number(i) + QStringLiteral(".json");
    }
    QString error;
    if (!files.moveWithoutReplacing(path, target, &error)) {
        throw HistoryFileError(error);
    }
    return HistoryIndex();
}

void HistoryDiskStore::removeOrphans(const QSet<QUuid>& keeping) {
    FileSystem& files = *services_.files;
    const QString items = root_ + QLatin1Char('/') + itemsName;
    for (const QString& name : files.list(items).value_or(QStringList())) {
        const std::optional<QUuid> id = uuidNamed(name);
        if (!id || !keeping.contains(*id)) {
            files.remove(items + QLatin1Char('/') + name);
        }
    }
    const QString thumbs = root_ + QLatin1Char('/') + thumbsName;
    for (const QString& name : files.list(thumbs).value_or(QStringList())) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const std::optional<QUuid> id = uuidNamed(dot < 0 ? name : name.left(dot));
        if (!id || !keeping.contains(*id)) {
            files.remove(thumbs + QLatin1Char('/') + name);
        }
    }
}

bool HistoryDiskStore::checkFolder() {
    if (!folder_) {
        return false;
    }
    if (sameFolder(services_.files->identity(root_), folder_)) {
        return true;
    }
    forgetRemovedFolder();
    if (onFolderRemoved) {
        // The owner may drop the store from inside the callback.
        const std::function<void()> report = onFolderRemoved;
        report();
    }
    return false;
}

void HistoryDiskStore::forgetRemovedFolder() {
    folder_.reset();
    folderWatch_.reset();
    timer_.cancel();
    isDirty_ = false;
    descriptorFailures_ = 0;
    // Files that went with the folder: nothing is left to sync or delete of them, and an index
    // written meanwhile found the folder gone.
    unsyncedPayloads_.clear();
    waitingForNextWrite_.clear();
    waitingForWrite_.clear();
    lastWriteFailed_->store(false);
}

void HistoryDiskStore::markDirty() {
    if (!folder_) {
        // Nothing is written until the store starts again; the history it would write is what
        // the user removed.
        return;
    }
    isDirty_ = true;
    if (timer_.isActive()) {
        return;
    }
    timer_ = ScopedTimer(*services_.scheduler,
                         services_.scheduler->schedule(saveDelay, [this] { save(); }));
}

void HistoryDiskStore::save() {
    timer_.cancel();
    if (!isDirty_ || !indexSource) {
        return;
    }
    isDirty_ = false;
    issueWrite(indexSource(), false, nullptr);
}

quint64 HistoryDiskStore::issueWrite(HistoryIndex index, bool wait, bool* succeeded) {
    const quint64 sequence = ++lastIssued_;
    if (!waitingForNextWrite_.isEmpty()) {
        waitingForWrite_[sequence] = std::exchange(waitingForNextWrite_, {});
    }
    const std::shared_ptr<FileSystem> files = services_.files;
    const IndexTarget target{root_, folder_, indexPath()};
    const std::shared_ptr<std::atomic<bool>> failed = lastWriteFailed_;
    const std::shared_ptr<QStringList> owed = syncOwed_;
    // The snapshot names no payload written after this point, so the sync may run on the queue.
    QStringList payloads = std::exchange(unsyncedPayloads_, {});
    if (wait) {
        IndexWrite result = IndexWrite::failed;
        // The document is encoded on the queue too: with ten thousand entries that is the
        // larger part of a save.
        writeQueue_->sync([&] {
            result = writeIndexFile(*files, target, index.encoded(), std::move(payloads), *owed);
            failed->store(result == IndexWrite::failed);
        });
        if (result == IndexWrite::folderGone) {
            // Nothing is left to save: the user cleared the history.
            checkFolder();
            *succeeded = true;
            return sequence;
        }
        writeCompleted(sequence, result == IndexWrite::written);
        *succeeded = result == IndexWrite::written;
        return sequence;
    }
    const std::shared_ptr<Scheduler> scheduler = services_.scheduler;
    const std::weak_ptr<int> alive = alive_;
    writeQueue_->async([files, target, payloads = std::move(payloads), owed, scheduler, alive,
                        failed, sequence, this, document = std::move(index)]() mutable {
        const IndexWrite result =
            writeIndexFile(*files, target, document.encoded(), std::move(payloads), *owed);
        const bool ok = result != IndexWrite::failed;
        // Asked on the thread that wrote: the answer is that thread's.
        const bool outOfDescriptors = !ok && files->lastFailureWasOutOfDescriptors();
        failed->store(!ok);
        // The snapshot is let go here, on the queue, so the main thread's next change of the
        // history finds its data unshared again.
        document = HistoryIndex();
        const bool folderGone = result == IndexWrite::folderGone;
        scheduler->post([alive, sequence, ok, outOfDescriptors, folderGone, this] {
            if (alive.lock() && folderGone) {
                checkFolder();
                return;
            }
            if (alive.lock()) {
                writeCompleted(sequence, ok);
                if (ok) {
                    descriptorFailures_ = 0;
                } else if (outOfDescriptors && descriptorFailures_ < descriptorRetries) {
                    ++descriptorFailures_;
                    timer_ = ScopedTimer(
                        *services_.scheduler,
                        services_.scheduler->schedule(descriptorRetryDelay, [this] { save(); }));
                    return;
                }
                if (!ok && onWriteFailure) {
                    // The owner may drop the store from inside the callback.
                    const std::function<void()> report = onWriteFailure;
                    report();
                }
            }
        });
    });
    return sequence;
}

QList<QUuid> HistoryDiskStore::takeWaitingUpTo(quint64 sequence) {
    QList<QUuid> taken;
    // The map is ordered by write: everything up to `sequence` sits at its front.
    while (!waitingForWrite_.empty() && waitingForWrite_.begin()->first <= sequence) {
        taken.append(waitingForWrite_.begin()->second);
        waitingForWrite_.erase(waitingForWrite_.begin());
    }
    return taken;
}

void HistoryDiskStore::writeCompleted(quint64 sequence, bool succeeded) {
    if (!succeeded) {
        // The changes are not on disk: the next flush must try again, and the deletions that
        // waited for this write wait for the next one.
        isDirty_ = true;
        waitingForNextWrite_.append(takeWaitingUpTo(sequence));
        return;
    }
    lastCompleted_ = std::max(lastCompleted_, sequence);
    deleteItems(takeWaitingUpTo(sequence));
}

bool HistoryDiskStore::flush() {
    timer_.cancel();
    // The writes already queued decide what is on disk. One of them may have failed without
    // its report having reached this thread yet: its changes are then still to be written.
    writeQueue_->sync([] {});
    if (!folder_) {
        return true;
    }
    if (lastWriteFailed_->load()) {
        isDirty_ = true;
    }
    if (isDirty_ && indexSource) {
        isDirty_ = false;
        bool ok = false;
        issueWrite(indexSource(), true, &ok);
        return ok;
    }
    return true;
}

bool HistoryDiskStore::write(const HistoryIndex& index) {
    bool ok = false;
    const std::shared_ptr<FileSystem> files = services_.files;
    const IndexTarget target{root_, folder_, indexPath()};
    const std::shared_ptr<std::atomic<bool>> failed = lastWriteFailed_;
    const std::shared_ptr<QStringList> owed = syncOwed_;
    QStringList payloads = std::exchange(unsyncedPayloads_, {});
    writeQueue_->sync([&] {
        ok = writeIndexFile(*files, target, index.encoded(), std::move(payloads), *owed) ==
             IndexWrite::written;
        failed->store(!ok);
    });
    return ok;
}

void HistoryDiskStore::writeItem(const ClipboardItem& item, const QList<PasteboardItem>& items) {
    notePayloadWritten(writePayload(*services_.files, itemDirectory(item.id),
                                    item.isPrivate ? &cipher_ : nullptr, items));
}

QStringList HistoryDiskStore::writePayload(FileSystem& files, const QString& directory,
                                           const PrivateItemCipher* sealer,
                                           const QList<PasteboardItem>& items) {
    QStringList written;
    try {
        QString error;
        if (!files.makePrivateDirectory(directory, &error)) {
            throw HistoryFileError(error);
        }
        written.append(directory);
        int n = 0;
        for (const PasteboardItem& pasteboardItem : items) {
            for (const PasteboardRepresentation& representation : pasteboardItem) {
                const QByteArray bytes =
                    sealer != nullptr ? sealer->seal(representation.data) : representation.data;
                const QString path =
                    directory + QLatin1Char('/') + QString::number(n++) + QStringLiteral(".bin");
                // Unsynced: a copy of thousands of files would otherwise wait for the disk
                // thousands of times. The next index write syncs them before naming them, and
                // a start removes them while no saved index names them.
                written.append(path);
                if (!files.writeUnsynced(path, bytes, &error)) {
                    throw HistoryFileError(error);
                }
            }
        }
    } catch (const CipherError&) {
        files.remove(directory);
        throw DiskStoreError::keyUnavailable();
    } catch (...) {
        files.remove(directory);
        throw;
    }
    return written;
}

void HistoryDiskStore::notePayloadWritten(const QStringList& written) {
    unsyncedPayloads_.append(written);
}

QList<PasteboardItem> HistoryDiskStore::readItem(const ClipboardItem& item,
                                                 const std::optional<QSet<QString>>& types,
                                                 const std::optional<ReadStart>& start) const {
    return readPayload(*services_.files, itemDirectory(item.id),
                       item.isPrivate ? &cipher_ : nullptr, item.pasteboardTypes, types, {}, start);
}

QList<PasteboardItem> HistoryDiskStore::readPayload(
    const FileSystem& files, const QString& directory, const PrivateItemCipher* opener,
    const QList<QStringList>& pasteboardTypes, const std::optional<QSet<QString>>& types,
    const std::function<bool()>& abandoned, const std::optional<ReadStart>& start) {
    QList<PasteboardItem> result;
    result.reserve(pasteboardTypes.size());
    int n = 0;
    for (const QStringList& itemTypes : pasteboardTypes) {
        PasteboardItem representations;
        for (const QString& type : itemTypes) {
            const int number = n++;
            if (types && !types->contains(type)) {
                continue;
            }
            if (abandoned && abandoned()) {
                throw DiskStoreError::missingBlob();
            }
            const QString path =
                directory + QLatin1Char('/') + QString::number(number) + QStringLiteral(".bin");
            const bool startOnly = start && start->types.contains(type);
            std::optional<QByteArray> bytes = startOnly && opener == nullptr
                                                  ? files.readStart(path, start->maximumBytes)
                                                  : files.read(path);
            if (!bytes) {
                throw DiskStoreError::missingBlob();
            }
            if (opener != nullptr) {
                try {
                    bytes = opener->open(*bytes);
                } catch (const CipherError& error) {
                    if (error.kind() == CipherError::Kind::keyUnavailable) {
                        throw DiskStoreError::keyUnavailable();
                    }
                    throw;
                }
                if (startOnly) {
                    bytes->truncate(qsizetype(start->maximumBytes));
                }
            }
            representations.append(PasteboardRepresentation{type, std::move(*bytes)});
        }
        result.append(std::move(representations));
    }
    return result;
}

void HistoryDiskStore::writeFile(const QByteArray& bytes, const QString& path) {
    writeFile(*services_.files, bytes, path);
}

void HistoryDiskStore::writeFile(FileSystem& files, const QByteArray& bytes, const QString& path) {
    QString error;
    if (!files.writeAtomically(path, bytes, &error)) {
        throw HistoryFileError(error);
    }
    if (!files.setPermissions(path, 0600)) {
        throw HistoryFileError(QStringLiteral("cannot set permissions: ") + path);
    }
}

void HistoryDiskStore::deleteItems(const QList<QUuid>& ids) {
    for (const QUuid& id : ids) {
        services_.files->remove(itemDirectory(id));
        services_.files->remove(thumbnailPath(id));
    }
}

void HistoryDiskStore::deleteItemsOnceSaved(const QList<QUuid>& ids) {
    if (ids.isEmpty()) {
        return;
    }
    if (isDirty_) {
        waitingForNextWrite_.append(ids);
    } else if (lastIssued_ > lastCompleted_) {
        // The write in flight was issued after the change that dropped the items.
        waitingForWrite_[lastIssued_].append(ids);
    } else {
        deleteItems(ids);
    }
}

void HistoryDiskStore::purge(const QSet<QUuid>& keeping) {
    // What is in a folder made anew since is not the store's to judge.
    if (!folder_) {
        return;
    }
    removeOrphans(keeping);
    for (const QString& name : services_.files->list(root_).value_or(QStringList())) {
        if (name.startsWith(setAsidePrefix)) {
            services_.files->remove(root_ + QLatin1Char('/') + name);
        }
    }
}

} // namespace vellomira
