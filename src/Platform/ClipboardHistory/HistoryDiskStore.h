#pragma once

#include "Features/ClipboardHistory/ClipboardItem.h"
#include "Features/ClipboardHistory/HistoryIndex.h"
#include "Features/ClipboardHistory/PasteboardRepresentation.h"
#include "Host/FileSystem.h"
#include "Host/PathWatcher.h"
#include "Host/Scheduler.h"
#include "Platform/ClipboardHistory/PrivateItemCipher.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vellomira {

class Clock;
class WorkQueue;
class WorkQueueFactory;

// The clipboard history on disk: "index.json" (the history document), one payload file per
// stored representation under "items/<UUID>/<n>.bin" (sealed for private items; a long run of
// copied files is one representation, see FileURLList) and one thumbnail per item under
// "thumbs/<UUID>.png", with permissions 0600 in 0700 directories. The index and thumbnails are
// replaced in one step. Payload files go into the new item's own
// folder unsynced, and are synced together before an index that may name them is written: a
// crash never leaves the saved index naming a missing or half-written payload, and the next
// start removes the folders it does not name. Index writes are batched, about one second after
// the first unsaved change, and run on their own serial queue, never on the main thread.
//
// The folder the store started on is the history: when it is removed, moved away or replaced
// under the running program (a user who resets the program by removing its folders), the user
// cleared the history, and nothing kept in memory is written back there. Main thread only.
class HistoryDiskStore {
public:
    struct Services {
        std::shared_ptr<FileSystem> files;
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<WorkQueueFactory> workQueues;
        // Tells soon when the folder goes; without it that is found only before a write.
        std::shared_ptr<PathWatcher> watcher;
    };

    static const QString writeQueueLabel;
    // Seconds from the first unsaved change to the write of the index.
    static constexpr double saveDelay = 1.0;
    // A save that failed because no file descriptor was free is tried again this many seconds
    // later, up to this many times in a row, before it counts as failed: descriptors come back
    // as soon as whatever held them lets go.
    static constexpr double descriptorRetryDelay = 2.0;
    static constexpr int descriptorRetries = 30;
    // An index larger than this is set aside unread. Ten thousand entries of ordinary copies
    // take a few megabytes, histories of huge texts a few hundred.
    static constexpr qint64 maximumIndexBytes = qint64(1) << 30;

    // Touches no file.
    HistoryDiskStore(QString root, PrivateItemCipher cipher, Services services);
    ~HistoryDiskStore();
    HistoryDiskStore(const HistoryDiskStore&) = delete;
    HistoryDiskStore& operator=(const HistoryDiskStore&) = delete;

    // A store over `root`, or nothing when nothing exists there. Creates nothing.
    static std::unique_ptr<HistoryDiskStore>
    openExisting(const QString& root, PrivateItemCipher cipher, Services services);

    // Makes the directories (a symbolic link in their place is refused), removes what an
    // interrupted write of the index left, and loads the index; an index that does not decode,
    // that is a pipe, a device or a socket, or that is larger than `maximumIndexBytes` is set
    // aside. Payload directories and thumbnails of items that are neither in the loaded index
    // nor in `alsoKeep` are removed, unless a set-aside index exists. Throws HistoryFileError,
    // or DiskStoreError unreadableIndex or newerIndex.
    HistoryIndex start(const QSet<QUuid>& alsoKeep = {});
    // Since start(), and until the folder is found gone.
    bool isStarted() const { return folder_.has_value(); }
    // Whether the folder the store started on is still at its path. When it is not, the store
    // forgets every write it still had to make, tells `onFolderRemoved`, and writes nothing until
    // it is started again. Called whenever the folder may have changed, and before a write.
    bool checkFolder();

    // Notes a change; the index is written about one second after the first unsaved change.
    void markDirty();
    // Waits for every queued write, then writes pending changes now (also those of a queued
    // write that failed); true on success. A failed write keeps the changes pending.
    bool flush();
    // Writes `index` now, whatever is pending; true on success.
    bool write(const HistoryIndex& index);
    bool isDirty() const { return isDirty_; }

    // Writes the payload files of a new item; on failure nothing of the item stays behind.
    // Throws DiskStoreError::keyUnavailable for any cipher error, else HistoryFileError.
    void writeItem(const ClipboardItem& item, const QList<PasteboardItem>& items);
    // The same in two steps, the first of which touches nothing of the store and may run on
    // any thread (a large copy's files are written away from the main thread): the payload
    // files into `directory` (itemDirectory() of the item), sealed with `sealer` when given.
    // Returns the folder and files written. Throws as writeItem() does.
    static QStringList writePayload(FileSystem& files, const QString& directory,
                                    const PrivateItemCipher* sealer,
                                    const QList<PasteboardItem>& items);
    // Then, on the main thread: the next index write syncs them before it names them.
    void notePayloadWritten(const QStringList& written);
    // The representations of `types` read as far as `maximumBytes` only: what shows the first
    // of a million files reads its start, not the rest. A private item's payload is sealed
    // whole, so it is opened whole and then cut.
    struct ReadStart {
        QSet<QString> types;
        qint64 maximumBytes = 0;
    };
    // The item's payloads, one list per pasteboard item; with `types`, only those types are
    // read (the numbering of the others is kept). Throws DiskStoreError missingBlob or
    // keyUnavailable, or CipherError::corrupt.
    QList<PasteboardItem> readItem(const ClipboardItem& item,
                                   const std::optional<QSet<QString>>& types = std::nullopt,
                                   const std::optional<ReadStart>& start = std::nullopt) const;
    // The same on any thread, from `directory` (itemDirectory() of the item), opened with
    // `opener` when given: a copy of thousands of files is read away from the main thread.
    // Once `abandoned` is true, between two files, it reads no more and throws
    // DiskStoreError missingBlob.
    static QList<PasteboardItem>
    readPayload(const FileSystem& files, const QString& directory, const PrivateItemCipher* opener,
                const QList<QStringList>& pasteboardTypes,
                const std::optional<QSet<QString>>& types = std::nullopt,
                const std::function<bool()>& abandoned = {},
                const std::optional<ReadStart>& start = std::nullopt);
    // Throws HistoryFileError.
    void writeFile(const QByteArray& bytes, const QString& path);
    // The same on any thread.
    static void writeFile(FileSystem& files, const QByteArray& bytes, const QString& path);

    // Deletes the payload directories and thumbnails now; never fails.
    void deleteItems(const QList<QUuid>& ids);
    // The same, but only once the index that no longer names the items is on disk: a crash
    // before then must find every file the saved index still names. Deletes at once when
    // nothing is pending.
    void deleteItemsOnceSaved(const QList<QUuid>& ids);
    // Deletes every payload directory and thumbnail outside `keeping`, and every set-aside
    // index; never fails.
    void purge(const QSet<QUuid>& keeping);

    const QString& root() const { return root_; }
    QString indexPath() const;
    QString itemDirectory(const QUuid& id) const;
    QString thumbnailPath(const QUuid& id) const;

    // Gives the document to save; set by the owner. Main thread.
    std::function<HistoryIndex()> indexSource;
    // Told on the main thread, once per failed asynchronous save.
    std::function<void()> onWriteFailure;
    // Told on the main thread when checkFolder() finds the folder gone.
    std::function<void()> onFolderRemoved;

private:
    HistoryIndex loadIndex();
    void removeOrphans(const QSet<QUuid>& keeping);
    void save();
    // Writes on the queue; the number names the write for the deletions waiting for it.
    quint64 issueWrite(HistoryIndex index, bool wait, bool* succeeded);
    void writeCompleted(quint64 sequence, bool succeeded);
    QList<QUuid> takeWaitingUpTo(quint64 sequence);
    void makeDirectory(const QString& path);
    void forgetRemovedFolder();

    const QString root_;
    const PrivateItemCipher cipher_;
    const Services services_;
    std::unique_ptr<WorkQueue> writeQueue_;
    // The folder start() made or found, while the store writes in it.
    std::optional<FileSystem::Identity> folder_;
    std::unique_ptr<PathWatcher::Watch> folderWatch_;
    ScopedTimer timer_;
    bool isDirty_ = false;
    // Saves in a row that failed for want of descriptors and were tried again.
    int descriptorFailures_ = 0;
    // Payload files and folders written since the last index write, which syncs them first.
    QStringList unsyncedPayloads_;

    quint64 lastIssued_ = 0;
    quint64 lastCompleted_ = 0;
    // Deletions waiting for the next write to be issued, and for writes already issued.
    QList<QUuid> waitingForNextWrite_;
    std::map<quint64, QList<QUuid>> waitingForWrite_;
    // Whether the latest write of the index failed, as the queue knows it before its report
    // reaches the main thread.
    std::shared_ptr<std::atomic<bool>> lastWriteFailed_ =
        std::make_shared<std::atomic<bool>>(false);
    // Payloads whose sync failed on the queue: the next write there syncs them first. Touched
    // only on the queue.
    std::shared_ptr<QStringList> syncOwed_ = std::make_shared<QStringList>();
    // Lets results that come back from the queue find out whether the store still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace vellomira
