#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vellomira {

// The file operations of the program's own stores: private directories, files replaced in one
// step, listing and removal. Paths are absolute. Operations that can fail return false (or
// nothing) and, when `error` is given, say why there. Callable from any thread.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual bool exists(const QString& path) const = 0;
    virtual bool isDirectory(const QString& path) const = 0;

    // What tells a file or folder from another that later takes its place at the same path.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        // Holds the file, so that none made later is given its number while the identity lives.
        std::shared_ptr<const void> held;
        // It could not be looked at (the disk fails, or no descriptor was free): nothing says
        // that it is another.
        bool unknown = false;
        bool operator==(const Identity& other) const {
            return device == other.device && inode == other.inode;
        }
    };
    // Nothing when nothing is at `path`; a symbolic link there is not followed.
    virtual std::optional<Identity> identity(const QString& path) const = 0;

    // Creates `path` and its missing parents with permissions 0700, then sets 0700 on `path`
    // itself, which also tightens a directory that existed. A symbolic link at `path` is
    // refused, never followed: what it points at is not ours to take over.
    virtual bool makePrivateDirectory(const QString& path, QString* error = nullptr) = 0;

    // Replaces the file at `path` in one step with `data` (permissions 0600): a reader, or a
    // crash at any moment, sees the old content or the new one, never a mixture. The parent
    // directory must exist.
    virtual bool writeAtomically(const QString& path, const QByteArray& data,
                                 QString* error = nullptr) = 0;
    // Writes `data` to `path` in place (permissions 0600; a symbolic link there is refused)
    // without waiting for the disk: until syncWrites() returns for it, a crash may leave the
    // file missing or cut short. For files that nothing names before that sync. On failure
    // nothing stays at `path`. The parent directory must exist.
    virtual bool writeUnsynced(const QString& path, const QByteArray& data,
                               QString* error = nullptr) = 0;
    // Returns once the files and directories at `paths`, and their entries in the directories
    // that hold them, have reached the disk. Paths that no longer exist are passed over.
    virtual bool syncWrites(const QStringList& paths, QString* error = nullptr) = 0;
    // Whether the calling thread's last failed write or sync failed because the process or the
    // system had no file descriptor left: a failure that passes once other files are closed.
    virtual bool lastFailureWasOutOfDescriptors() const = 0;
    // Removes what writes of `path` that a crash cut short left beside it (their temporary
    // files). Call it only while nothing writes `path`.
    virtual void removeInterruptedWrites(const QString& path) = 0;

    // Why a read gave nothing.
    enum class ReadFailure {
        // Missing, not permitted, a folder, or an error while reading.
        unreadable,
        // A named pipe, a device or a socket: never read, since a pipe would hold the reader
        // until a writer comes and a device may never end.
        specialFile,
        // Holds more than the reader takes.
        tooLarge,
    };
    // Far more than any file the program writes, and still a bound: a sparse or growing file
    // must not take all the memory.
    static constexpr qint64 readLimit = qint64(1) << 30;

    // The whole content of a regular file (a symbolic link to one is followed) that holds at
    // most `maximumBytes`; nothing otherwise, and `failure`, when given, says why. Never opens
    // a special file, so never waits for a writer.
    virtual std::optional<QByteArray> read(const QString& path, qint64 maximumBytes = readLimit,
                                           ReadFailure* failure = nullptr) const = 0;
    // The first `maximumBytes` of a regular file, or all of it when it is shorter: what shows
    // the start of a file of any length reads no more than that. Refuses what read() refuses.
    virtual std::optional<QByteArray> readStart(const QString& path, qint64 maximumBytes,
                                                ReadFailure* failure = nullptr) const = 0;

    virtual bool setPermissions(const QString& path, int mode) = 0;
    // The permission bits; nothing when the path does not exist.
    virtual std::optional<int> permissions(const QString& path) const = 0;

    // The names of a directory's entries, sorted; nothing when it cannot be listed, or when
    // `directory` is a symbolic link (what it points at is not ours to look through).
    virtual std::optional<QStringList> list(const QString& directory) const = 0;

    // Removes a file, or a directory with everything in it. False when something could not be
    // removed; a path that does not exist is not a failure.
    virtual bool remove(const QString& path) = 0;

    // Renames `from` to `to` unless something already exists at `to`.
    virtual bool moveWithoutReplacing(const QString& from, const QString& to,
                                      QString* error = nullptr) = 0;
};

} // namespace vellomira
