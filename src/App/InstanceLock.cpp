#include "App/InstanceLock.h"

#include "App/FileDescriptor.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vellomira {

namespace {

// The line a holder writes into its lock file: a socket's path, which is far shorter.
constexpr qsizetype maximumAnnouncement = 4096;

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
FileDescriptor openLockFile(const QByteArray& path, int flags, InstanceLock::Result& result) {
    FileDescriptor file(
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
        return FileDescriptor();
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) {
        result.fault = InstanceLock::Fault::unavailable;
        result.error = errno;
        return FileDescriptor();
    }
    result.fault = faultOf(opened);
    result.owner = opened.st_uid;
    return result.fault == InstanceLock::Fault::none ? std::move(file) : FileDescriptor();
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

// The folder of the file at `path`, held open so that it is told from one made later in its
// place.
FileDescriptor folderOf(const QByteArray& path) {
    return FileDescriptor(
        ::open(path.left(path.lastIndexOf('/')).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// One write of a whole line into an emptied file: a reader sees nothing, part of the line
// without its end (and waits), or all of it.
void writeAnnouncement(int file, const QByteArray& line) {
    [[maybe_unused]] const int cleared = ::ftruncate(file, 0);
    if (!line.isEmpty()) {
        [[maybe_unused]] const ssize_t written = ::pwrite(file, line.constData(), line.size(), 0);
    }
}

// A whole small file of the kernel's (its size says nothing), or none.
std::optional<QByteArray> readWhole(const char* path) {
    const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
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
    std::vector<FileDescriptor> earlier;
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
        FileDescriptor file = openLockFile(path + '/' + fileName, O_RDWR | O_CREAT, ignored);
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

    std::vector<FileDescriptor> taken;
    QStringList locked;
    QStringList paths;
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
        FileDescriptor file =
            openLockFile(QFile::encodeName(result.path), O_RDWR | O_CREAT, result);
        if (file.get() < 0) {
            if (result.fault == Fault::unavailable && passOver(result.error)) {
                continue;
            }
            return result;
        }
        // Two folders that are one through a link share one lock file, which this start holds
        // already: a second lock of it would only find it busy.
        if (std::any_of(taken.begin(), taken.end(), [&](const FileDescriptor& other) {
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
        paths.append(result.path);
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
        FileDescriptor file =
            openLockFile(QFile::encodeName(result.path), O_RDWR | O_CREAT, result);
        if (file.get() < 0) {
            return result;
        }
        if (!takeExclusively(file.get(), result)) {
            return result;
        }
        taken.push_back(std::move(file));
        locked.append(runtimeFolder_);
        paths.append(result.path);
    }
    // What an ended holder announced is no longer true; a start that reads the file meanwhile
    // waits for this one's announcement.
    for (FileDescriptor& file : taken) {
        [[maybe_unused]] const int cleared = ::ftruncate(file.get(), 0);
        files_.push_back(file.release());
    }
    for (const QString& path : std::as_const(paths)) {
        folders_.push_back(folderOf(QFile::encodeName(path)));
    }
    for (FileDescriptor& file : earlier) {
        earlierFiles_.push_back(file.release());
    }
    unwritable_ = unwritable;
    locked_ = locked;
    lockPaths_ = paths;
    earlierHeld_ = earlierHeld;
    socketName_ = QStringLiteral("app.vellomira.") + nameOf(places) + QStringLiteral(".instance");
    return success;
}

QString InstanceLock::socketName() const {
    return socketName_;
}

bool InstanceLock::goneFromItsFolder() const {
    for (std::size_t index = 0; index < files_.size(); ++index) {
        if (isMissingFromFolder(QFile::encodeName(lockPaths_[index]), folders_[index].get())) {
            return true;
        }
    }
    return false;
}

InstanceLock::Result InstanceLock::retake(bool intoFoldersStillThere) {
    Result outcome;
    outcome.outcome = Outcome::taken;
    std::vector<std::pair<std::size_t, FileDescriptor>> retaken;
    for (std::size_t index = 0; index < files_.size(); ++index) {
        Result result;
        result.path = lockPaths_[index];
        const QByteArray path = QFile::encodeName(result.path);
        const QByteArray folder = path.left(path.lastIndexOf('/'));
        if (isFileAt(files_[index], path)) {
            continue;
        }
        // A file that stands at the path in the folder still there, whatever made it (a start
        // that went on to hand over, say), is the lock every later start meets: it is taken as it
        // is, and none is made in its place should it go meanwhile.
        const bool folderStillThere = isFileAt(folders_[index].get(), folder);
        const bool onlyIfThere = folderStillThere && !intoFoldersStillThere;
        // Made as take() makes it, never in a folder of another user's.
        const MadeFolders made = folderStillThere ? MadeFolders() : makeFolders(folder);
        FileDescriptor file;
        if (!made.foreign.isEmpty()) {
            result.path = QFile::decodeName(made.foreign);
            result.fault = Fault::otherOwner;
            result.owner = made.owner;
        } else if (made.error != 0) {
            result.fault = Fault::unavailable;
            result.error = made.error;
        } else {
            file = openLockFile(path, onlyIfThere ? O_RDWR : O_RDWR | O_CREAT, result);
            if (onlyIfThere && file.get() < 0 && result.fault == Fault::unavailable &&
                result.error == ENOENT) {
                continue;
            }
        }
        if (file.get() >= 0 && takeExclusively(file.get(), result)) {
            retaken.emplace_back(index, std::move(file));
            continue;
        }
        // In the order take() takes them: a start that took this one first took the ones before
        // it too, or found them held here and handed over.
        if (result.outcome == Outcome::busy) {
            return result;
        }
        if (outcome.outcome == Outcome::taken) {
            outcome = result;
            outcome.outcome = Outcome::refused;
        }
    }
    for (auto& [index, file] : retaken) {
        writeAnnouncement(file.get(), announced_);
        ::close(files_[index]);
        files_[index] = file.release();
        folders_[index] = folderOf(QFile::encodeName(lockPaths_[index]));
    }
    return outcome;
}

void InstanceLock::announce(const QString& socketPath) {
    announced_ = QFile::encodeName(socketPath) + '\n';
    for (const int file : files_) {
        writeAnnouncement(file, announced_);
    }
}

void InstanceLock::withdraw() {
    announced_.clear();
    for (const int file : files_) {
        writeAnnouncement(file, announced_);
    }
}

std::optional<QString> InstanceLock::announcement(const QString& lockPath) {
    Result ignored;
    const FileDescriptor file = openLockFile(QFile::encodeName(lockPath), O_RDONLY, ignored);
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
    const FileDescriptor file = openLockFile(QFile::encodeName(lockPath), O_RDONLY, ignored);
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

} // namespace vellomira
