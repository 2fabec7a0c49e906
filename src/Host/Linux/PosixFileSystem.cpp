#include "Host/Linux/PosixFileSystem.h"

#include "Host/Linux/AtomicFile.h"
#include "Host/Linux/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomira {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Every failure is recorded as the thread's last, whichever step of a save it was: a save that
// found no descriptor free is tried again, other failures are reported.
void setError(QString* error, const QString& what, int code) {
    AtomicFile::noteFailure(code);
    if (error != nullptr) {
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
    }
}

} // namespace

bool PosixFileSystem::exists(const QString& path) const {
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

bool PosixFileSystem::isDirectory(const QString& path) const {
    struct stat info {};
    return ::stat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<FileSystem::Identity> PosixFileSystem::identity(const QString& path) const {
    const int held = ::open(native(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (held < 0 || ::fstat(held, &info) != 0) {
        const int error = errno;
        if (held >= 0) {
            ::close(held);
        }
        if (error == ENOENT || error == ENOTDIR) {
            return std::nullopt;
        }
        Identity unknown;
        unknown.unknown = true;
        return unknown;
    }
    // A file removed while it is held keeps its number until it is let go: a file made in its
    // place meanwhile gets another.
    Identity found{quint64(info.st_dev), quint64(info.st_ino),
                   std::shared_ptr<const void>(nullptr, [held](const void*) { ::close(held); })};
    return found;
}

bool PosixFileSystem::makePrivateDirectory(const QString& path, QString* error) {
    if (!AtomicFile::makePrivateDirectories(path, error)) {
        return false;
    }
    // Opened without following a link, so that the permissions are set on the directory that
    // was checked, not on whatever a link put in its place points at.
    const int fd =
        ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        struct stat info {};
        if (::lstat(native(path).constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            if (error != nullptr) {
                *error = path + QStringLiteral(" is a symbolic link");
            }
        } else {
            setError(error, QStringLiteral("cannot open ") + path, code);
        }
        return false;
    }
    const bool tightened = ::fchmod(fd, 0700) == 0;
    const int code = errno;
    ::close(fd);
    if (!tightened) {
        setError(error, QStringLiteral("cannot set permissions of ") + path, code);
        return false;
    }
    return true;
}

bool PosixFileSystem::writeAtomically(const QString& path, const QByteArray& data, QString* error) {
    return AtomicFile::write(path, data, 0600, error);
}

bool PosixFileSystem::writeUnsynced(const QString& path, const QByteArray& data, QString* error) {
    return AtomicFile::writeUnsynced(path, data, 0600, error);
}

bool PosixFileSystem::lastFailureWasOutOfDescriptors() const {
    return AtomicFile::lastFailureWasOutOfDescriptors();
}

bool PosixFileSystem::syncWrites(const QStringList& paths, QString* error) {
    QStringList targets;
    for (const QString& path : paths) {
        targets.append(path);
        targets.append(QFileInfo(path).absolutePath());
    }
    targets.removeDuplicates();
    // Each flush waits for a commit of the file system's journal. Past a few dozen files one
    // sync of the whole file system is far cheaper, though it also waits for what other
    // programs wrote; below that, flushing only ours keeps a small save independent of them.
    constexpr qsizetype wholeFileSystemFrom = 64;
    if (targets.size() >= wholeFileSystemFrom) {
        for (const QString& target : std::as_const(targets)) {
            const int fd = ::open(native(target).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT) {
                    continue;
                }
                setError(error, QStringLiteral("cannot open ") + target, errno);
                return false;
            }
            const bool synced = ::syncfs(fd) == 0;
            const int code = errno;
            ::close(fd);
            if (!synced) {
                setError(error, QStringLiteral("cannot sync the file system of ") + target, code);
            }
            return synced;
        }
        return true;
    }
    for (const QString& target : std::as_const(targets)) {
        const int fd = ::open(native(target).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) {
                // Removed since it was written: nothing of it is left to keep.
                continue;
            }
            setError(error, QStringLiteral("cannot open ") + target, errno);
            return false;
        }
        const bool synced = ::fsync(fd) == 0;
        const int code = errno;
        ::close(fd);
        if (!synced) {
            setError(error, QStringLiteral("cannot flush ") + target, code);
            return false;
        }
    }
    return true;
}

void PosixFileSystem::removeInterruptedWrites(const QString& path) {
    AtomicFile::removeInterruptedWrites(path);
}

std::optional<QByteArray> PosixFileSystem::read(const QString& path, qint64 maximumBytes,
                                                ReadFailure* failure) const {
    return RegularFile::read(path, maximumBytes, failure);
}

std::optional<QByteArray> PosixFileSystem::readStart(const QString& path, qint64 maximumBytes,
                                                     ReadFailure* failure) const {
    return RegularFile::readStart(path, maximumBytes, failure);
}

bool PosixFileSystem::setPermissions(const QString& path, int mode) {
    if (::chmod(native(path).constData(), static_cast<mode_t>(mode)) != 0) {
        AtomicFile::noteFailure(errno);
        return false;
    }
    return true;
}

std::optional<int> PosixFileSystem::permissions(const QString& path) const {
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<int>(info.st_mode & 07777);
}

std::optional<QStringList> PosixFileSystem::list(const QString& directory) const {
    struct stat info {};
    if (::lstat(native(directory).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    QDir dir(directory);
    if (!dir.exists() || !dir.isReadable()) {
        return std::nullopt;
    }
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Name);
}

bool PosixFileSystem::remove(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    // A link to a directory is removed as a link; what it points at is not ours to delete.
    if (info.isDir() && !info.isSymLink()) {
        return QDir(path).removeRecursively();
    }
    return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
}

bool PosixFileSystem::moveWithoutReplacing(const QString& from, const QString& to, QString* error) {
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(),
                    RENAME_NOREPLACE) != 0) {
        setError(error, QStringLiteral("cannot move ") + from + QStringLiteral(" to ") + to, errno);
        return false;
    }
    return true;
}

} // namespace vellomira
