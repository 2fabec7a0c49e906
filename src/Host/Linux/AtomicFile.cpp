#include "Host/Linux/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomira {

namespace {

// mkstemp replaces the six X's; removeInterruptedWrites finds the files by the same shape.
const QByteArray temporarySuffix = ".tmp-";
constexpr qsizetype temporaryRandomLength = 6;

// Per thread: each write reports on the thread that made it.
thread_local int lastErrorCode = 0;

void setError(QString* error, const QString& what, int code) {
    lastErrorCode = code;
    if (error != nullptr) {
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
    }
}

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Gives the open file `fd` its mode and content, flushed to disk when asked, and closes it; on
// failure the file at `created` is removed and `error` says why.
bool fillAndClose(int fd, const QByteArray& created, const QString& path, const QByteArray& data,
                  int mode, bool flush, QString* error) {
    const auto fail = [&](const QString& what) {
        const int code = errno;
        ::close(fd);
        ::unlink(created.constData());
        setError(error, what, code);
        return false;
    };
    // A file that was already there keeps its mode through open(), and the umask may have
    // narrowed a new one.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        return fail(QStringLiteral("cannot set permissions of ") + path);
    }
    if (!writeAll(fd, data.constData(), data.size())) {
        return fail(QStringLiteral("cannot write ") + path);
    }
    if (flush && ::fsync(fd) != 0) {
        return fail(QStringLiteral("cannot flush ") + path);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(created.constData());
        setError(error, QStringLiteral("cannot close ") + path, code);
        return false;
    }
    return true;
}

} // namespace

bool AtomicFile::lastFailureWasOutOfDescriptors() {
    return lastErrorCode == EMFILE || lastErrorCode == ENFILE;
}

void AtomicFile::noteFailure(int code) {
    lastErrorCode = code;
}

bool AtomicFile::makePrivateDirectories(const QString& directory, QString* error) {
    const QString absolute = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    QString built;
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        built += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(built);
        if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST) {
            continue;
        }
        setError(error, QStringLiteral("cannot create ") + built, errno);
        return false;
    }
    if (!QFileInfo(absolute).isDir()) {
        setError(error, absolute, ENOTDIR);
        return false;
    }
    return true;
}

bool AtomicFile::write(const QString& path, const QByteArray& data, int mode, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + temporarySuffix + QByteArray(temporaryRandomLength, 'X');
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        setError(error, QStringLiteral("cannot create a temporary file for ") + path, errno);
        return false;
    }
    if (!fillAndClose(fd, temporary, path, data, mode, true, error)) {
        return false;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        setError(error, QStringLiteral("cannot replace ") + path, code);
        return false;
    }
    // The rename is only durable once the directory entry itself reaches the disk.
    const QByteArray parent = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool AtomicFile::writeUnsynced(const QString& path, const QByteArray& data, int mode,
                               QString* error) {
    const QByteArray target = QFile::encodeName(path);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) {
        setError(error, QStringLiteral("cannot create ") + path, errno);
        return false;
    }
    return fillAndClose(fd, target, path, data, mode, false, error);
}

void AtomicFile::removeInterruptedWrites(const QString& path) {
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QString::fromLatin1(temporarySuffix);
    QDir directory(target.absolutePath());
    const QStringList entries =
        directory.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        if (name.size() == prefix.size() + temporaryRandomLength && name.startsWith(prefix)) {
            // A link of that name is removed as a link; nothing it points at is touched.
            ::unlink(QFile::encodeName(directory.filePath(name)).constData());
        }
    }
}

} // namespace vellomira
