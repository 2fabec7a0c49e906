#include "App/SingleInstance.h"

#include "Host/Clock.h"
#include "Host/Scheduler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace vellomira {

namespace {

// A request is a few short lines; anything longer is not one of ours.
constexpr qsizetype maximumMessage = 64 * 1024;
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
// Seconds between two looks at a holder that does not listen yet.
constexpr double retryInterval = 0.05;
// Milliseconds a start waits on the socket (to connect, send or hear the answer) before it
// looks at the holder again: an answer wakes it at once.
constexpr int socketSlice = 100;
// The line a holder writes into its lock file: a socket's path, which is far shorter.
constexpr qsizetype maximumAnnouncement = 4096;
// Seconds without taking connections once the process has no descriptor left for one.
constexpr double descriptorPause = 0.5;

// Closes the descriptor it holds.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    ~Descriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }

    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

std::optional<sockaddr_un> addressOf(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A longer path would be cut short and name another file.
    if (path.isEmpty() || path.size() >= qsizetype(sizeof(address.sun_path))) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.constData(), path.size());
    return address;
}

// Bounds the socket's next blocking send, receive or connect by `milliseconds`.
bool limitTo(int socket, int milliseconds) {
    const timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0 &&
           ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

// A blocking socket connected to `path`, or the error that stopped it: ENOENT when there is no
// file, ECONNREFUSED when nobody listens on the one there (left by an ended program), EAGAIN
// when the listener's queue stayed full for `milliseconds`.
struct Connected {
    Descriptor socket;
    int error = 0;
};

Connected connectTo(const QByteArray& path, int milliseconds) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) {
        return {Descriptor(), ENAMETOOLONG};
    }
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return {Descriptor(), errno};
    }
    if (!limitTo(socket.get(), milliseconds)) {
        return {Descriptor(), errno};
    }
    for (;;) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address),
                      sizeof *address) == 0 ||
            errno == EISCONN) {
            return {std::move(socket), 0};
        }
        if (errno != EINTR) {
            return {Descriptor(), errno == EINPROGRESS ? EAGAIN : errno};
        }
    }
}

// A listening socket at `path`, or the error that stopped it: EADDRINUSE when the file is there.
struct Listening {
    Descriptor socket;
    struct stat file {};
    int error = 0;
};

Listening bindAndListen(const QByteArray& path) {
    Listening made;
    made.socket = Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_un address = *addressOf(path);
    if (made.socket.get() < 0 ||
        ::bind(made.socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0) {
        made.error = errno;
        return made;
    }
    // The file takes its mode from the umask: it is made the user's alone before anyone can
    // connect, which only listen() allows.
    if (::chmod(path.constData(), 0600) != 0 || ::stat(path.constData(), &made.file) != 0 ||
        ::listen(made.socket.get(), SOMAXCONN) != 0) {
        made.error = errno;
        ::unlink(path.constData());
    }
    return made;
}

// Listens at `path`, replacing what an ended program left there. The socket's name is made from
// the places of the lock, and only their holder comes here, so a socket at the path is never a
// running program's; where the earlier version's starts look, the caller makes sure first that
// nobody answers. A directory is not ours to remove, with whatever it holds: the program then
// runs without taking requests.
Listening listenAt(const QByteArray& path) {
    if (!addressOf(path)) {
        Listening tooLong;
        tooLong.error = ENAMETOOLONG;
        return tooLong;
    }
    Listening made = bindAndListen(path);
    if (made.error != EADDRINUSE) {
        return made;
    }
    struct stat file {};
    if (::lstat(path.constData(), &file) == 0 && S_ISDIR(file.st_mode)) {
        made.error = EISDIR;
        return made;
    }
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        made.error = errno;
        return made;
    }
    return bindAndListen(path);
}

// Makes the folder and those above it that are missing, for this user alone, but none inside a
// folder of another user (root's aside, such as /home or /tmp): a start as root with a user's
// folders in its environment would leave the user folders of root's. `foreign` names such a
// folder, and `owner` its user.
struct MadeFolders {
    int error = 0;
    QByteArray foreign;
    uid_t owner = 0;
};

MadeFolders makeFolders(const QByteArray& path) {
    MadeFolders made;
    QByteArray parent = "/";
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray folder = slash < 0 ? path : path.left(slash);
        struct stat found {};
        if (::lstat(folder.constData(), &found) != 0) {
            struct stat above {};
            if (::stat(parent.constData(), &above) == 0 && above.st_uid != ::geteuid() &&
                above.st_uid != 0) {
                made.foreign = parent;
                made.owner = above.st_uid;
                return made;
            }
            if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
                made.error = errno;
                return made;
            }
        }
        if (slash < 0) {
            return made;
        }
        parent = folder;
    }
}

// Whether nothing can be written in `folder`, or in the nearest folder above it that exists,
// after an attempt failed with `error`: a read-only disk, or a folder without write permission.
bool cannotWriteIn(const QByteArray& folder, int error) {
    if (error != EACCES && error != EPERM && error != EROFS) {
        return false;
    }
    QByteArray existing = folder;
    struct stat found {};
    while (::stat(existing.constData(), &found) != 0 && existing.size() > 1) {
        const qsizetype slash = existing.lastIndexOf('/');
        existing = slash > 0 ? existing.left(slash) : QByteArray("/");
    }
    return ::faccessat(AT_FDCWD, existing.constData(), W_OK, AT_EACCESS) != 0;
}

// A directory (not a link to one) of this user that nobody else can enter.
bool isPrivateFolder(const QByteArray& folder) {
    struct stat found {};
    return ::lstat(folder.constData(), &found) == 0 && S_ISDIR(found.st_mode) &&
           found.st_uid == ::geteuid() && (found.st_mode & 077) == 0;
}

// The folder's path with every link resolved, or as given when it does not exist yet.
QByteArray resolved(const QByteArray& folder) {
    char* real = ::realpath(folder.constData(), nullptr);
    const QByteArray path = real != nullptr ? QByteArray(real) : folder;
    std::free(real);
    return path;
}

// A short name made of the places of the data, the same for every start that shares them.
QString nameOf(const QByteArray& places) {
    return QString::fromLatin1(
        QCryptographicHash::hash(places, QCryptographicHash::Sha256).toHex().left(16));
}

// What the lock file's user and mode say against using it.
InstanceLock::Fault faultOf(const struct stat& file) {
    if (S_ISDIR(file.st_mode)) {
        return InstanceLock::Fault::directory;
    }
    if (!S_ISREG(file.st_mode)) {
        return InstanceLock::Fault::notAFile;
    }
    if (file.st_uid != ::geteuid()) {
        return InstanceLock::Fault::otherOwner;
    }
    if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return InstanceLock::Fault::writableByOthers;
    }
    return InstanceLock::Fault::none;
}

// The lock file at `path` opened, when it is a plain file of this user that nobody else can
// write, or else what is wrong with it: never through a symbolic link, and without waiting on a
// pipe or taking a terminal.
Descriptor openLockFile(const QByteArray& path, int flags, InstanceLock::Result& result) {
    Descriptor file(
        ::open(path.constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (file.get() < 0) {
        const int error = errno;
        struct stat found {};
        const bool there = ::lstat(path.constData(), &found) == 0;
        if (there && S_ISLNK(found.st_mode)) {
            result.fault = InstanceLock::Fault::link;
        } else if (there && faultOf(found) != InstanceLock::Fault::none) {
            result.fault = faultOf(found);
            result.owner = found.st_uid;
        } else {
            result.fault = InstanceLock::Fault::unavailable;
            result.error = error;
        }
        return Descriptor();
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) {
        result.fault = InstanceLock::Fault::unavailable;
        result.error = errno;
        return Descriptor();
    }
    result.fault = faultOf(opened);
    result.owner = opened.st_uid;
    return result.fault == InstanceLock::Fault::none ? std::move(file) : Descriptor();
}

// Takes a lock without waiting: 0, or the error (EWOULDBLOCK while another holds it).
int lockWithoutWaiting(int file, int how) {
    int locked = -1;
    while ((locked = ::flock(file, how | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return locked == 0 ? 0 : errno;
}

// Takes the lock for this program alone; false, with `result` saying that another holds it or
// why it cannot be had, when it does not.
bool takeExclusively(int file, InstanceLock::Result& result) {
    const int error = lockWithoutWaiting(file, LOCK_EX);
    if (error == 0) {
        return true;
    }
    result.error = error;
    if (error == EWOULDBLOCK) {
        result.outcome = InstanceLock::Outcome::busy;
        result.fault = InstanceLock::Fault::none;
    } else {
        result.fault = InstanceLock::Fault::unavailable;
    }
    return false;
}

bool sameFile(int one, int other) {
    struct stat first {};
    struct stat second {};
    return ::fstat(one, &first) == 0 && ::fstat(other, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A whole small file of the kernel's (its size says nothing), or none.
std::optional<QByteArray> readWhole(const char* path) {
    const Descriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return std::nullopt;
    }
    QByteArray content;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got > 0) {
            content.append(chunk, got);
        } else if (got == 0) {
            return content;
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

// The process that holds an exclusive lock on `file`, as the kernel lists the locks: by device
// and inode. A file system whose devices the list names otherwise than stat() does (btrfs,
// overlays) is matched by its inode alone when only one process holds such a lock.
std::optional<pid_t> exclusiveHolderOf(const struct stat& file) {
    const std::optional<QByteArray> locks = readWhole("/proc/locks");
    if (!locks) {
        return std::nullopt;
    }
    std::optional<pid_t> exact;
    std::vector<pid_t> sameInode;
    for (const QByteArray& line : locks->split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:10953012 0 EOF"; a waiter's line has "->".
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[3] != "WRITE") {
            continue;
        }
        const QList<QByteArray> where = fields[5].split(':');
        bool pidRead = false;
        bool inodeRead = false;
        const pid_t pid = fields[4].toInt(&pidRead);
        if (where.size() != 3 || !pidRead || pid <= 0 ||
            where[2].toULongLong(&inodeRead) != file.st_ino || !inodeRead) {
            continue;
        }
        if (where[0].toUInt(nullptr, 16) == major(file.st_dev) &&
            where[1].toUInt(nullptr, 16) == minor(file.st_dev)) {
            exact = pid;
        }
        sameInode.push_back(pid);
    }
    if (exact) {
        return exact;
    }
    std::sort(sameInode.begin(), sameInode.end());
    sameInode.erase(std::unique(sameInode.begin(), sameInode.end()), sameInode.end());
    return sameInode.size() == 1 ? std::optional<pid_t>(sameInode.front()) : std::nullopt;
}

// How the main thread of the process `pid` moves, from what the kernel says of it.
std::optional<HolderProgress> progressOf(pid_t pid) {
    const QByteArray path =
        "/proc/" + QByteArray::number(pid) + "/task/" + QByteArray::number(pid) + "/stat";
    const std::optional<QByteArray> stat = readWhole(path.constData());
    // "4711 (vellomira) S 1 ...": the name may hold spaces and parentheses, the fields after the
    // last one do not. The state is the first, the user and system times the 12th and 13th.
    const qsizetype end = stat ? stat->lastIndexOf(')') : -1;
    if (end < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat->mid(end + 2).split(' ');
    if (fields.size() < 13 || fields[0].isEmpty()) {
        return std::nullopt;
    }
    HolderProgress progress;
    progress.ticks = fields[11].toULongLong() + fields[12].toULongLong();
    const char state = fields[0][0];
    progress.active = state == 'R' || state == 'D';
    return progress;
}

} // namespace

HolderWatch::HolderWatch(double now, Limits limits)
    : limits_(limits), began_(now), lastMoved_(now) {}

bool HolderWatch::worthWaiting(double now, const std::optional<HolderProgress>& seen) {
    const bool moved = seen && (seen->active || (ticks_ && seen->ticks != *ticks_));
    if (seen) {
        ticks_ = seen->ticks;
    }
    if (moved) {
        lastMoved_ = now;
    }
    return now - lastMoved_ < limits_.still && now - began_ < limits_.longest;
}

InstanceLock::InstanceLock(QStringList directories, QStringList earlierFolders,
                           QString runtimeFolder)
    : directories_(std::move(directories)), earlierFolders_(std::move(earlierFolders)),
      runtimeFolder_(std::move(runtimeFolder)) {}

InstanceLock::~InstanceLock() {
    for (const int file : files_) {
        ::close(file);
    }
    for (const int file : earlierFiles_) {
        ::close(file);
    }
}

InstanceLock::Result InstanceLock::take() {
    Result success;
    success.outcome = Outcome::taken;
    if (held()) {
        return success;
    }
    QByteArrayList dataFolders;
    for (const QString& directory : std::as_const(directories_)) {
        dataFolders.append(resolved(QFile::encodeName(directory)));
    }

    // Looked at first: a program of the earlier version holds none of the locks beside the data,
    // and this start would run beside it, with the same history and settings. Its lock is found
    // as the locks beside the data are: in a private folder of this user, as a plain file of its
    // own that nobody else can write, never through a link; anything else there is not the
    // earlier program's, and is left alone. A temporary folder that is a data folder too holds
    // this version's lock, taken below.
    std::vector<Descriptor> earlier;
    QStringList earlierHeld;
    for (const QString& folder : std::as_const(earlierFolders_)) {
        const QByteArray path = QFile::encodeName(folder);
        if (!isPrivateFolder(path)) {
            continue;
        }
        if (dataFolders.contains(resolved(path))) {
            earlierHeld.append(folder);
            continue;
        }
        Result ignored;
        Descriptor file = openLockFile(path + '/' + fileName, O_RDWR | O_CREAT, ignored);
        if (file.get() < 0) {
            continue;
        }
        // Shared: the earlier program took it exclusively, so it is refused while one runs, and
        // keeps it from starting while this one does; programs of this version with other data
        // in the same folder hold it together.
        const int error = lockWithoutWaiting(file.get(), LOCK_SH);
        if (error == EWOULDBLOCK) {
            Result running;
            running.outcome = Outcome::earlier;
            running.path = folder + QLatin1Char('/') + QLatin1String(fileName);
            return running;
        }
        if (error == 0) {
            earlier.push_back(std::move(file));
            earlierHeld.append(folder);
        }
    }

    std::vector<Descriptor> taken;
    QStringList locked;
    QList<Unwritable> unwritable;
    Result firstUnwritable;
    QByteArray places;
    for (const QString& directory : std::as_const(directories_)) {
        Result result;
        result.path = directory + QLatin1Char('/') + QLatin1String(fileName);
        const QByteArray folder = QFile::encodeName(directory);
        // A folder that cannot be written holds no lock when none is there yet; no program can
        // change what it keeps there, so the other locks decide.
        const auto passOver = [&](int error) {
            if (!cannotWriteIn(folder, error)) {
                return false;
            }
            if (unwritable.isEmpty()) {
                firstUnwritable = result;
                firstUnwritable.fault = Fault::unavailable;
                firstUnwritable.error = error;
            }
            unwritable.append({directory, error});
            return true;
        };
        // A folder of another user's data is not this start's to lock, nor to fill with files
        // its owner could not remove: a start as root with a user's folders stops here.
        const MadeFolders made = makeFolders(folder);
        if (!made.foreign.isEmpty()) {
            result.path = QFile::decodeName(made.foreign);
            result.fault = Fault::otherOwner;
            result.owner = made.owner;
            return result;
        }
        struct stat folderStatus {};
        if (made.error != 0 || ::stat(folder.constData(), &folderStatus) != 0) {
            const int error = made.error != 0 ? made.error : errno;
            if (passOver(error)) {
                continue;
            }
            result.fault = Fault::unavailable;
            result.error = error;
            return result;
        }
        if (folderStatus.st_uid != ::geteuid()) {
            result.path = directory;
            result.fault = Fault::otherOwner;
            result.owner = folderStatus.st_uid;
            return result;
        }
        Descriptor file = openLockFile(QFile::encodeName(result.path), O_RDWR | O_CREAT, result);
        if (file.get() < 0) {
            if (result.fault == Fault::unavailable && passOver(result.error)) {
                continue;
            }
            return result;
        }
        // Two folders that are one through a link share one lock file, which this start holds
        // already: a second lock of it would only find it busy.
        if (std::any_of(taken.begin(), taken.end(), [&](const Descriptor& other) {
                return sameFile(other.get(), file.get());
            })) {
            continue;
        }
        // An advisory lock of the file, not the file itself, decides: the kernel drops it with
        // the process, so a crash never leaves the program locked out.
        if (!takeExclusively(file.get(), result)) {
            return result;
        }
        places += resolved(folder) + '\0';
        taken.push_back(std::move(file));
        locked.append(directory);
    }
    if (taken.empty() && unwritable.isEmpty()) {
        Result nowhere;
        nowhere.fault = Fault::unavailable;
        nowhere.error = ENOENT;
        return nowhere;
    }
    if (taken.empty()) {
        // No data folder can hold a lock: the runtime folder's, named after them all, decides.
        if (runtimeFolder_.isEmpty()) {
            return firstUnwritable;
        }
        for (const QByteArray& folder : std::as_const(dataFolders)) {
            places += folder + '\0';
        }
        Result result;
        result.path = runtimeFolder_ + QStringLiteral("/app.vellomira.") + nameOf(places) +
                      QStringLiteral(".lock");
        Descriptor file = openLockFile(QFile::encodeName(result.path), O_RDWR | O_CREAT, result);
        if (file.get() < 0) {
            return result;
        }
        if (!takeExclusively(file.get(), result)) {
            return result;
        }
        taken.push_back(std::move(file));
        locked.append(runtimeFolder_);
    }
    // What an ended holder announced is no longer true; a start that reads the file meanwhile
    // waits for this one's announcement.
    for (Descriptor& file : taken) {
        [[maybe_unused]] const int cleared = ::ftruncate(file.get(), 0);
        files_.push_back(file.release());
    }
    for (Descriptor& file : earlier) {
        earlierFiles_.push_back(file.release());
    }
    unwritable_ = unwritable;
    locked_ = locked;
    earlierHeld_ = earlierHeld;
    socketName_ = QStringLiteral("app.vellomira.") + nameOf(places) + QStringLiteral(".instance");
    return success;
}

QString InstanceLock::socketName() const {
    return socketName_;
}

void InstanceLock::announce(const QString& socketPath) {
    // One write of a whole line into an emptied file: a reader sees nothing, part of the line
    // without its end (and waits), or all of it.
    const QByteArray line = QFile::encodeName(socketPath) + '\n';
    for (const int file : files_) {
        [[maybe_unused]] const int cleared = ::ftruncate(file, 0);
        [[maybe_unused]] const ssize_t written = ::pwrite(file, line.constData(), line.size(), 0);
    }
}

void InstanceLock::withdraw() {
    for (const int file : files_) {
        [[maybe_unused]] const int cleared = ::ftruncate(file, 0);
    }
}

std::optional<QString> InstanceLock::announcement(const QString& lockPath) {
    Result ignored;
    const Descriptor file = openLockFile(QFile::encodeName(lockPath), O_RDONLY, ignored);
    if (file.get() < 0) {
        return std::nullopt;
    }
    QByteArray content(maximumAnnouncement + 1, Qt::Uninitialized);
    ssize_t got = -1;
    while ((got = ::pread(file.get(), content.data(), content.size(), 0)) < 0 && errno == EINTR) {
    }
    if (got <= 0 || got > maximumAnnouncement) {
        return std::nullopt;
    }
    content.truncate(got);
    if (!content.endsWith('\n') || content.count('\n') != 1) {
        return std::nullopt;
    }
    return QFile::decodeName(content.chopped(1));
}

InstanceLock::Holder InstanceLock::holderOf(const QString& lockPath) {
    Result ignored;
    const Descriptor file = openLockFile(QFile::encodeName(lockPath), O_RDONLY, ignored);
    if (file.get() < 0) {
        return {};
    }
    // Tried shared, and let go at once with the file: whoever holds it holds it exclusively.
    const int error = lockWithoutWaiting(file.get(), LOCK_SH);
    if (error == 0) {
        return {};
    }
    Holder holder;
    holder.held = true;
    struct stat opened {};
    if (error == EWOULDBLOCK && ::fstat(file.get(), &opened) == 0) {
        if (const std::optional<pid_t> pid = exclusiveHolderOf(opened)) {
            holder.progress = progressOf(*pid);
        }
    }
    return holder;
}

struct SingleInstance::Connection {
    Descriptor socket;
    QSocketNotifier* notifier = nullptr;
    QByteArray received;
    ScopedTimer deadline;
};

struct SingleInstance::Listener {
    int socket = -1;
    QByteArray path;
    // The socket file this instance made, so that it never removes one made by another.
    dev_t device = 0;
    ino_t inode = 0;
    QSocketNotifier* notifier = nullptr;
};

SingleInstance::SingleInstance(InstanceLock& lock, QString directory, Scheduler* scheduler,
                               QObject* parent)
    : QObject(parent), lock_(lock), directory_(std::move(directory)), scheduler_(scheduler) {}

SingleInstance::~SingleInstance() {
    stopListening();
}

QString SingleInstance::socketPath() const {
    return directory_ + QLatin1Char('/') + lock_.socketName();
}

bool SingleInstance::fits(const QStringList& urls) {
    return encode(urls).size() <= maximumMessage;
}

bool SingleInstance::fitsSocketPath(const QString& path) {
    return addressOf(QFile::encodeName(path)).has_value();
}

QByteArray SingleInstance::encode(const QStringList& urls) {
    if (urls.isEmpty()) {
        return QByteArrayLiteral("reopen\n\n");
    }
    QByteArray message = QByteArrayLiteral("open\n");
    for (const QString& url : urls) {
        message += url.toUtf8() + '\n';
    }
    return message + '\n';
}

std::optional<QStringList> SingleInstance::decode(const QByteArray& message) {
    if (!message.endsWith("\n\n")) {
        return std::nullopt;
    }
    QList<QByteArray> lines = message.chopped(2).split('\n');
    const QByteArray kind = lines.takeFirst();
    if (kind == "reopen" && lines.isEmpty()) {
        return QStringList();
    }
    if (kind != "open" || lines.isEmpty()) {
        return std::nullopt;
    }
    QStringList urls;
    for (const QByteArray& line : std::as_const(lines)) {
        if (line.isEmpty()) {
            return std::nullopt;
        }
        urls.append(QString::fromUtf8(line));
    }
    return urls;
}

namespace {

// What became of a request on a connected socket: the holder said it took it, closed the
// connection without a word, or answered something else; or the start stopped waiting for it
// (or the holder is not a program of this user).
enum class Exchange { acknowledged, closed, otherAnswer, givenUp };

// A connection the holder closed on the request.
bool closedByHolder(int error) {
    return error == EPIPE || error == ECONNRESET;
}

bool timedOut(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

// Sends the request and reads the answer, a slice at a time; between slices `keepWaiting` says
// whether the holder is still worth waiting for.
Exchange exchangeRequest(int socket, const QByteArray& message,
                         const std::function<bool()>& keepWaiting) {
    // Only a program of this user gets the request: the path came from a file, not from the
    // kernel.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::geteuid() || !limitTo(socket, socketSlice)) {
        return Exchange::givenUp;
    }
    // What a failed send or receive means: go on (interrupted, or a slice passed while the holder
    // is still worth waiting for), or how it ended.
    const auto failed = [&](int error) -> std::optional<Exchange> {
        if (closedByHolder(error)) {
            return Exchange::closed;
        }
        if (error == EINTR || (timedOut(error) && keepWaiting())) {
            return std::nullopt;
        }
        return Exchange::givenUp;
    };
    for (qsizetype sent = 0; sent < message.size();) {
        const ssize_t written =
            ::send(socket, message.constData() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (written < 0) {
            if (const std::optional<Exchange> ended = failed(errno)) {
                return *ended;
            }
            continue;
        }
        sent += written;
    }
    // Taken only once the running program says so: a program that is shutting down may accept
    // the connection and never handle the request.
    QByteArray answer;
    while (answer.size() < acknowledgement.size()) {
        char chunk[16];
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (const std::optional<Exchange> ended = failed(errno)) {
                return *ended == Exchange::closed && !answer.isEmpty() ? Exchange::otherAnswer
                                                                       : *ended;
            }
            continue;
        }
        answer.append(chunk, got);
    }
    if (answer.isEmpty()) {
        return Exchange::closed;
    }
    return answer == acknowledgement ? Exchange::acknowledged : Exchange::otherAnswer;
}

// Hands the request to the holder of the lock at `lockPath`, which listens where `listening`
// says at each look (none: it has not said yet; empty: it takes no requests). Waits while it
// does not listen yet or has not answered, for as long as it moves. A program of the earlier
// version that closes the connection on the request does not understand it; one of this version
// is ending, and is waited for.
SingleInstance::Delivery deliver(const QString& lockPath,
                                 const std::function<std::optional<QString>()>& listening,
                                 const QStringList& urls, const SingleInstance::Waiting& waiting,
                                 bool earlier) {
    using Delivery = SingleInstance::Delivery;
    Clock& clock = *waiting.clock;
    const auto holderOf = waiting.holder ? waiting.holder : &InstanceLock::holderOf;
    HolderWatch watch(clock.uptime(), waiting.limits);
    const QByteArray message = SingleInstance::encode(urls);
    bool ended = false;
    const auto keepWaiting = [&] {
        const InstanceLock::Holder holder = holderOf(lockPath);
        ended = !holder.held;
        return holder.held && watch.worthWaiting(clock.uptime(), holder.progress);
    };
    for (;;) {
        if (!keepWaiting()) {
            return ended ? Delivery::ended : Delivery::unanswered;
        }
        const std::optional<QString> socketPath = listening();
        if (socketPath && socketPath->isEmpty()) {
            return Delivery::refused;
        }
        if (socketPath) {
            Connected connected = connectTo(QFile::encodeName(*socketPath), socketSlice);
            if (connected.error == 0) {
                switch (exchangeRequest(connected.socket.get(), message, keepWaiting)) {
                case Exchange::acknowledged:
                    return Delivery::taken;
                case Exchange::closed:
                    if (earlier) {
                        return Delivery::misunderstood;
                    }
                    break;
                case Exchange::otherAnswer:
                    return earlier ? Delivery::misunderstood : Delivery::unanswered;
                case Exchange::givenUp:
                    return ended ? Delivery::ended : Delivery::unanswered;
                }
            } else if (connected.error != ENOENT && connected.error != ECONNREFUSED &&
                       !timedOut(connected.error)) {
                // Nothing listens yet while the holder is still starting, an ended program's
                // socket is still there, or the holder's queue is full; anything else will not
                // change by waiting.
                return Delivery::unanswered;
            }
        }
        clock.sleep(retryInterval);
    }
}

} // namespace

SingleInstance::Delivery SingleInstance::forward(const QString& lockPath, const QStringList& urls,
                                                 const Waiting& waiting) {
    // Read again at every look: a holder that has just taken the lock has not said yet where it
    // listens, what an ended one said may still be there, and one that is ending has taken back
    // what it said.
    return deliver(
        lockPath, [&lockPath] { return InstanceLock::announcement(lockPath); }, urls, waiting,
        false);
}

SingleInstance::Delivery SingleInstance::forwardToEarlier(const QString& lockPath,
                                                          const QStringList& urls,
                                                          const Waiting& waiting) {
    const QString socketPath = QFileInfo(lockPath).path() + QLatin1Char('/') +
                               QLatin1String(InstanceLock::earlierSocketName);
    return deliver(
        lockPath, [&socketPath] { return std::optional<QString>(socketPath); }, urls, waiting,
        true);
}

bool SingleInstance::listen(Handler handler, std::function<bool()> ending) {
    if (listened_ || !lock_.held()) {
        return false;
    }
    listened_ = true;
    ending_ = std::move(ending);
    Listening made = listenAt(QFile::encodeName(socketPath()));
    if (made.error != 0) {
        // Later starts learn at once that waiting would not help.
        lock_.announce({});
        return false;
    }
    handler_ = std::move(handler);
    const auto add = [this](Listening& listening, const QByteArray& path) {
        Listener listener;
        listener.socket = listening.socket.release();
        listener.path = path;
        listener.device = listening.file.st_dev;
        listener.inode = listening.file.st_ino;
        listener.notifier = new QSocketNotifier(listener.socket, QSocketNotifier::Read, this);
        connect(listener.notifier, &QSocketNotifier::activated, this,
                [this, socket = listener.socket] { accept(socket); });
        listeners_.push_back(listener);
    };
    add(made, QFile::encodeName(socketPath()));
    // Where the earlier version's starts look, unless a program of this version with other data
    // answers there already: the earlier version knew one program per folder.
    for (const QString& folder : lock_.earlierLockFolders()) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') +
                                                  QLatin1String(InstanceLock::earlierSocketName));
        if (connectTo(path, socketSlice).error == 0) {
            continue;
        }
        Listening earlier = listenAt(path);
        if (earlier.error == 0) {
            add(earlier, path);
        }
    }
    lock_.announce(socketPath());
    return true;
}

void SingleInstance::stopListening() {
    listened_ = true;
    while (!connections_.empty()) {
        drop(connections_.back().get());
    }
    if (resumeTimer_ && scheduler_ != nullptr) {
        scheduler_->cancel(*std::exchange(resumeTimer_, std::nullopt));
    }
    for (const Listener& listener : listeners_) {
        delete listener.notifier;
        // Removed before the socket is closed, and only while it is still the file this
        // instance made: a program starting meanwhile then makes its own, which nothing here
        // touches.
        struct stat file {};
        if (::stat(listener.path.constData(), &file) == 0 && file.st_dev == listener.device &&
            file.st_ino == listener.inode) {
            ::unlink(listener.path.constData());
        }
        ::close(listener.socket);
    }
    listeners_.clear();
    if (lock_.held()) {
        lock_.withdraw();
    }
}

void SingleInstance::accept(int listener) {
    for (;;) {
        Descriptor socket(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (socket.get() < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connection stays queued, so the listener stays readable: watching it
                // now would wake the loop again at once, for ever.
                pauseAccepting(descriptorPause);
            }
            // None left (EAGAIN): the rest comes with the next notification.
            return;
        }
        // The directory and the socket file are the user's alone; a program of another user
        // that still got here gets nothing.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::geteuid()) {
            continue;
        }
        // Connections that bring no request would otherwise take every descriptor of the
        // process. The oldest gives way: a request comes at once with its connection, so the
        // one held longest is the one least likely to bring one, and a start waiting behind a
        // flood of them still gets its turn.
        if (connections_.size() >= maximumConnections) {
            drop(connections_.front().get());
        }
        auto connection = std::make_unique<Connection>();
        Connection* held = connection.get();
        held->notifier = new QSocketNotifier(socket.get(), QSocketNotifier::Read, this);
        held->socket = std::move(socket);
        connect(held->notifier, &QSocketNotifier::activated, this, [this, held] { read(held); });
        // A request is a few short lines sent at once: a connection that has not brought one
        // by then never will.
        if (scheduler_ != nullptr) {
            held->deadline = ScopedTimer(
                *scheduler_, scheduler_->schedule(requestDeadline, [this, held] { drop(held); }));
        }
        connections_.push_back(std::move(connection));
        // What came with the connection is read now: the next ones may push it out.
        read(held);
    }
}

void SingleInstance::read(Connection* connection) {
    QByteArray& received = connection->received;
    bool ended = false;
    for (;;) {
        char chunk[4096];
        const ssize_t got = ::recv(connection->socket.get(), chunk, sizeof chunk, 0);
        if (got > 0) {
            received.append(chunk, got);
            if (received.size() > maximumMessage) {
                drop(connection);
                return;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Closed by the other end, or failed; EAGAIN: all there is for now.
        ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    // A request comes in as many pieces as it likes and ends at its first empty line; decode()
    // refuses one with anything after that.
    if (!received.contains("\n\n")) {
        if (ended) {
            drop(connection);
        }
        return;
    }
    // A program told to quit meanwhile would take the request and then end without handling it:
    // left unanswered, its start waits for the end and runs.
    const std::optional<QStringList> urls = ending_ && ending_() ? std::nullopt : decode(received);
    const bool answered =
        urls && ::send(connection->socket.get(), acknowledgement.constData(),
                       acknowledgement.size(), MSG_NOSIGNAL) == acknowledgement.size();
    drop(connection);
    // A sender that has already closed its end gave up waiting and goes on as if nobody took the
    // request, so it is not handled here as well.
    if (answered && handler_) {
        handler_(*urls);
    }
}

void SingleInstance::drop(Connection* connection) {
    const auto found =
        std::find_if(connections_.begin(), connections_.end(),
                     [connection](const auto& held) { return held.get() == connection; });
    if (found == connections_.end()) {
        return;
    }
    // The notifier stops watching before its descriptor is closed; it may be the one whose
    // signal is being handled, so it goes once that is over.
    (*found)->notifier->setEnabled(false);
    (*found)->notifier->deleteLater();
    connections_.erase(found);
    if (!listeners_.empty() && !listeners_.front().notifier->isEnabled()) {
        if (resumeTimer_ && scheduler_ != nullptr) {
            scheduler_->cancel(*std::exchange(resumeTimer_, std::nullopt));
        }
        setAccepting(true);
    }
}

void SingleInstance::setAccepting(bool accepting) {
    for (const Listener& listener : listeners_) {
        listener.notifier->setEnabled(accepting);
    }
}

void SingleInstance::pauseAccepting(double seconds) {
    setAccepting(false);
    if (scheduler_ == nullptr || resumeTimer_) {
        return;
    }
    resumeTimer_ = scheduler_->schedule(seconds, [this] {
        resumeTimer_.reset();
        setAccepting(true);
    });
}

} // namespace vellomira
