#pragma once

#include "Host/FileSystem.h"

#include <map>
#include <mutex>

namespace vellomira {

// A file tree in memory, starting with an empty root "/". Tests inspect it, and make it fail
// as a real disk does: full, or refusing everything under a path.
class MemoryFileSystem final : public FileSystem {
public:
    bool exists(const QString& path) const override;
    bool isDirectory(const QString& path) const override;
    std::optional<Identity> identity(const QString& path) const override;
    bool makePrivateDirectory(const QString& path, QString* error = nullptr) override;
    bool writeAtomically(const QString& path, const QByteArray& data,
                         QString* error = nullptr) override;
    bool writeUnsynced(const QString& path, const QByteArray& data,
                       QString* error = nullptr) override;
    bool syncWrites(const QStringList& paths, QString* error = nullptr) override;
    bool lastFailureWasOutOfDescriptors() const override;
    void removeInterruptedWrites(const QString& path) override;
    std::optional<QByteArray> read(const QString& path, qint64 maximumBytes = readLimit,
                                   ReadFailure* failure = nullptr) const override;
    std::optional<QByteArray> readStart(const QString& path, qint64 maximumBytes,
                                        ReadFailure* failure = nullptr) const override;
    bool setPermissions(const QString& path, int mode) override;
    std::optional<int> permissions(const QString& path) const override;
    std::optional<QStringList> list(const QString& directory) const override;
    bool remove(const QString& path) override;
    bool moveWithoutReplacing(const QString& from, const QString& to,
                              QString* error = nullptr) override;

    // Puts a file in place directly (parents are made with mode 0755), as another program or
    // an earlier version would have left it.
    void putFile(const QString& path, const QByteArray& data, int mode = 0644);
    void putDirectory(const QString& path, int mode = 0755);
    // Puts something that is no regular file (a named pipe, a device) at `path`: it exists and
    // moves like a file, and every read of it is refused.
    void putSpecialFile(const QString& path);
    // Leaves what a write of `path` cut short by a crash leaves: a temporary file beside it,
    // holding part of `data`. Returns its path.
    QString putInterruptedWrite(const QString& path, const QByteArray& data);

    // While full, writes and new directories fail; what exists stays readable.
    void setFull(bool full);
    // Every operation on `path` or anything below it fails, as on an unreadable mount.
    void failUnder(const QString& path);
    void stopFailing();
    // While set, writes and syncs fail as when the process has no file descriptor left.
    void setOutOfDescriptors(bool out);

    // What a power cut does to writes that were not synced yet: every file written with
    // writeUnsynced() and not named by a syncWrites() since is left with half its data.
    void loseUnsyncedWrites();
    int syncCount() const;

    // Every path in the tree, sorted, directories included (the root excepted).
    QStringList paths() const;
    int writeCount() const;
    // Every byte reads have handed out so far: what a look at a long file's start cost.
    qint64 bytesRead() const;

private:
    struct Node {
        bool isDirectory = false;
        QByteArray data;
        int mode = 0;
        // Written by writeUnsynced() and not synced since.
        bool unsynced = false;
        // A named pipe or a device.
        bool isSpecial = false;
        // Given when its identity is first asked for: a node made anew in its place gets another.
        mutable quint64 serial = 0;
    };

    bool failing(const QString& path) const;
    // The file at `path` when a read may give it (the lock held); nothing, and why, otherwise.
    const Node* readableFile(const QString& path, ReadFailure* failure) const;
    bool failsForDescriptors(QString* error) const;
    bool writeFile(const QString& path, const QByteArray& data, bool unsynced, QString* error);
    bool makeParents(const QString& path, int mode);

    mutable std::mutex mutex_;
    mutable qint64 bytesRead_ = 0;
    std::map<QString, Node> nodes_{{QStringLiteral("/"), Node{true, {}, 0755}}};
    bool full_ = false;
    bool outOfDescriptors_ = false;
    // Whether the last failed write or sync failed for want of descriptors.
    mutable bool lastFailureOutOfDescriptors_ = false;
    QStringList failingPrefixes_;
    int writes_ = 0;
    mutable quint64 lastSerial_ = 0;
    int syncs_ = 0;
    int interruptedWrites_ = 0;
};

} // namespace vellomira
