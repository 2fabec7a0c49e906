#pragma once

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vellomira::test {

// What a careless hand or another program may leave where the program keeps or reads a file:
// a named pipe that nobody writes to, whose open waits for a writer for good, and a link to a
// device that never ends.
struct HostileFile {
    const char* name;
    std::function<bool(const QString& path)> make;
};

inline bool makePipe(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

inline bool makeLinkToZeros(const QString& path) {
    return ::symlink("/dev/zero", QFile::encodeName(path).constData()) == 0;
}

inline std::vector<HostileFile> hostileFiles() {
    return {{"NamedPipe", makePipe}, {"LinkToDevZero", makeLinkToZeros}};
}

// A regular file of `size` bytes that takes no room on the disk.
inline bool makeSparseFile(const QString& path, qint64 size) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool sized = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return sized;
}

inline bool isPipe(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

inline bool isLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Ends the test process when the work under test has not returned in time: a read that waits
// for a writer would otherwise hold the whole run until its time-out. The work takes
// milliseconds and the fault for ever, so two minutes leave a busy machine all it needs.
class Deadline {
public:
    explicit Deadline(unsigned seconds) { ::alarm(seconds); }
    ~Deadline() { ::alarm(0); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};

} // namespace vellomira::test
