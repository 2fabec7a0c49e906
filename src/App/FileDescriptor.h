#pragma once

#include <QByteArray>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vellomira {

// Closes the descriptor it holds.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    ~FileDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }

    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// Whether the file open as `file` is the one at `path` (a symbolic link there is not followed):
// held open, a file removed keeps its number, which no file made later at the path gets.
inline bool isFileAt(int file, const QByteArray& path) {
    struct stat held {};
    struct stat there {};
    return ::fstat(file, &held) == 0 && ::lstat(path.constData(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

// Whether nothing is at `path` while the folder open as `folder` is still the one at its path: a
// folder being emptied, before it is removed.
inline bool isMissingFromFolder(const QByteArray& path, int folder) {
    struct stat there {};
    return ::lstat(path.constData(), &there) != 0 && errno == ENOENT &&
           isFileAt(folder, path.left(path.lastIndexOf('/')));
}

} // namespace vellomira
