#include "Host/Linux/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomira {

namespace {

void report(RegularFile::Failure* failure, RegularFile::Failure what) {
    if (failure != nullptr) {
        *failure = what;
    }
}

// Why something that is no regular file is not read: a folder cannot be read as a file, the
// others are special.
RegularFile::Failure kindOf(const struct stat& info) {
    return S_ISDIR(info.st_mode) ? RegularFile::Failure::unreadable
                                 : RegularFile::Failure::specialFile;
}

// A descriptor of the regular file at `path`, or -1. The type is looked at before the open, so
// that a pipe or a device is never opened at all (opening some devices does something), and
// again on the descriptor: the path may name something else by the time it is opened. The open
// is non-blocking, so that a pipe put there in between cannot hold it.
int openRegular(int folder, const QByteArray& native, RegularFile::Failure* failure) {
    struct stat info {};
    if (::fstatat(folder, native.constData(), &info, 0) != 0) {
        report(failure, RegularFile::Failure::unreadable);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        report(failure, kindOf(info));
        return -1;
    }
    const int fd =
        ::openat(folder, native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        report(failure, RegularFile::Failure::unreadable);
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        report(failure, RegularFile::Failure::unreadable);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        report(failure, kindOf(info));
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<QFile> RegularFile::open(const QString& path, Failure* failure) {
    const int fd = openRegular(AT_FDCWD, QFile::encodeName(path), failure);
    if (fd < 0) {
        return nullptr;
    }
    // Named, for the readers that tell a format by the file's name.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        report(failure, Failure::unreadable);
        return nullptr;
    }
    return file;
}

std::optional<QByteArray> RegularFile::read(const QString& path, qint64 maximumBytes,
                                            Failure* failure) {
    return readAt(AT_FDCWD, QFile::encodeName(path), maximumBytes, failure);
}

std::optional<QByteArray> RegularFile::readStart(const QString& path, qint64 maximumBytes,
                                                 Failure* failure) {
    const int fd = openRegular(AT_FDCWD, QFile::encodeName(path), failure);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(std::max<qint64>(0, maximumBytes)));
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got =
            ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            report(failure, Failure::unreadable);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    ::close(fd);
    bytes.truncate(filled);
    return bytes;
}

std::optional<QByteArray> RegularFile::readAt(int folder, const QByteArray& name,
                                              qint64 maximumBytes, Failure* failure) {
    const int fd = openRegular(folder, name, failure);
    if (fd < 0) {
        return std::nullopt;
    }
    const auto fail = [&](Failure what) {
        ::close(fd);
        report(failure, what);
        return std::nullopt;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return fail(Failure::unreadable);
    }
    if (info.st_size > maximumBytes) {
        return fail(Failure::tooLarge);
    }
    // One byte past the bound tells that there is more.
    const qint64 room = maximumBytes + 1;
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            // Read on past the size it had: a file that grows meanwhile is read to its end, as
            // long as that stays within the bound.
            if (bytes.size() >= room) {
                return fail(Failure::tooLarge);
            }
            bytes.resize(qsizetype(std::min<qint64>(
                room, bytes.size() + std::max<qsizetype>(4096, bytes.size() / 2))));
        }
        const ssize_t got =
            ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(Failure::unreadable);
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    ::close(fd);
    if (filled > maximumBytes) {
        report(failure, Failure::tooLarge);
        return std::nullopt;
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace vellomira
