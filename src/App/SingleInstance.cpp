#include "App/SingleInstance.h"

#include "Host/Scheduler.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vellomira {

namespace {

// A request is a few short lines; anything longer is not one of ours.
constexpr qsizetype maximumMessage = 64 * 1024;
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
// How often a start tries again to reach a holder that does not listen yet.
constexpr std::chrono::milliseconds retryInterval(50);
// The line a holder writes into its lock file: a socket's path, which is far shorter.
constexpr qsizetype maximumAnnouncement = 4096;
// Seconds without taking connections once the process has no descriptor left for one.
constexpr double descriptorPause = 0.5;

using Deadline = std::chrono::steady_clock::time_point;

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

// Bounds the socket's next blocking send, receive or connect by what is left until `deadline`;
// false once nothing is.
bool limitTo(int socket, Deadline deadline) {
    using namespace std::chrono;
    const auto left = duration_cast<microseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) {
        return false;
    }
    const timeval limit{left / 1'000'000, left % 1'000'000};
    return ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0 &&
           ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

// A blocking socket connected to `path`, or the error that stopped it: ENOENT when there is no
// file, ECONNREFUSED when nobody listens on the one there (left by an ended program).
struct Connected {
    Descriptor socket;
    int error = 0;
};

Connected connectTo(const QByteArray& path, Deadline deadline) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) {
        return {Descriptor(), ENAMETOOLONG};
    }
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return {Descriptor(), errno};
    }
    for (;;) {
        if (!limitTo(socket.get(), deadline)) {
            return {Descriptor(), ETIMEDOUT};
        }
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address),
                      sizeof *address) == 0 ||
            errno == EISCONN) {
            return {std::move(socket), 0};
        }
        if (errno != EINTR) {
            return {Descriptor(), errno};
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
// running program's. A directory is not ours to
// remove, with whatever it holds: the program then runs without taking requests.
Listening listenAt(const QByteArray& path) {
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

// Makes the folder and those above it that are missing, for this user alone.
int makeFolders(const QByteArray& path) {
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray folder = slash < 0 ? path : path.left(slash);
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash < 0) {
            return 0;
        }
    }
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

// Whether a running program of the earlier version holds the lock in `folder`: it keeps an
// exclusive lock on the file for as long as it runs. The lock is found as the locks beside the
// data are: in a private folder of this user, as a plain file of its own that nobody else can
// write, never through a link; anything else there is not the earlier program's. A lock file
// that is one of `ownLocks` (a temporary folder that is a data folder too) is this version's.
bool heldByEarlierProgram(const QByteArray& folder, const QByteArrayList& ownLocks) {
    struct stat folderStatus {};
    if (::lstat(folder.constData(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode) ||
        folderStatus.st_uid != ::geteuid() || (folderStatus.st_mode & 077) != 0) {
        return false;
    }
    InstanceLock::Result ignored;
    const Descriptor file = openLockFile(folder + '/' + InstanceLock::fileName, O_RDONLY, ignored);
    struct stat opened {};
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0) {
        return false;
    }
    for (const QByteArray& own : ownLocks) {
        struct stat ownStatus {};
        if (::stat(own.constData(), &ownStatus) == 0 && ownStatus.st_dev == opened.st_dev &&
            ownStatus.st_ino == opened.st_ino) {
            return false;
        }
    }
    // Shared, and let go at once: two starts that look at the same moment never take each
    // other for the earlier program.
    int locked = -1;
    while ((locked = ::flock(file.get(), LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return locked != 0 && errno == EWOULDBLOCK;
}

bool sameFile(int one, int other) {
    struct stat first {};
    struct stat second {};
    return ::fstat(one, &first) == 0 && ::fstat(other, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

InstanceLock::InstanceLock(QStringList directories, QStringList earlierFolders)
    : directories_(std::move(directories)), earlierFolders_(std::move(earlierFolders)) {}

InstanceLock::~InstanceLock() {
    for (const int file : files_) {
        ::close(file);
    }
}

InstanceLock::Result InstanceLock::take() {
    Result success;
    success.outcome = Outcome::taken;
    if (held()) {
        return success;
    }
    // Looked at first: a program of the earlier version holds none of the locks beside the data,
    // and this start would run beside it, with the same history and settings.
    QByteArrayList ownLocks;
    for (const QString& directory : std::as_const(directories_)) {
        ownLocks.append(QFile::encodeName(directory) + '/' + fileName);
    }
    for (const QString& folder : std::as_const(earlierFolders_)) {
        if (heldByEarlierProgram(QFile::encodeName(folder), ownLocks)) {
            Result earlier;
            earlier.outcome = Outcome::earlier;
            earlier.path = folder + QLatin1Char('/') + QLatin1String(fileName);
            return earlier;
        }
    }
    std::vector<Descriptor> taken;
    QByteArray places;
    for (const QString& directory : std::as_const(directories_)) {
        Result result;
        result.path = directory + QLatin1Char('/') + QLatin1String(fileName);
        const QByteArray folder = QFile::encodeName(directory);
        // A folder of another user's data is not this start's to lock, nor to fill with files
        // its owner could not remove: a start as root with a user's HOME stops here.
        struct stat folderStatus {};
        if (const int error = makeFolders(folder);
            error != 0 || ::stat(folder.constData(), &folderStatus) != 0) {
            result.fault = Fault::unavailable;
            result.error = error != 0 ? error : errno;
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
        int locked = -1;
        while ((locked = ::flock(file.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            result.error = errno;
            if (errno == EWOULDBLOCK) {
                result.outcome = Outcome::busy;
                result.fault = Fault::none;
            } else {
                result.fault = Fault::unavailable;
            }
            return result;
        }
        char* resolved = ::realpath(folder.constData(), nullptr);
        places += (resolved != nullptr ? QByteArray(resolved) : folder) + '\0';
        std::free(resolved);
        taken.push_back(std::move(file));
    }
    if (taken.empty()) {
        Result nowhere;
        nowhere.fault = Fault::unavailable;
        nowhere.error = ENOENT;
        return nowhere;
    }
    // What an ended holder announced is no longer true; a start that reads the file meanwhile
    // waits for this one's announcement.
    for (Descriptor& file : taken) {
        [[maybe_unused]] const int cleared = ::ftruncate(file.get(), 0);
        files_.push_back(file.release());
    }
    socketName_ =
        QStringLiteral("app.vellomira.") +
        QString::fromLatin1(
            QCryptographicHash::hash(places, QCryptographicHash::Sha256).toHex().left(16)) +
        QStringLiteral(".instance");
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

struct SingleInstance::Connection {
    Descriptor socket;
    QSocketNotifier* notifier = nullptr;
    QByteArray received;
    ScopedTimer deadline;
};

SingleInstance::SingleInstance(InstanceLock& lock, QString directory, Scheduler* scheduler,
                               QObject* parent)
    : QObject(parent), lock_(lock), directory_(std::move(directory)), scheduler_(scheduler) {}

SingleInstance::~SingleInstance() {
    while (!connections_.empty()) {
        drop(connections_.back().get());
    }
    if (resumeTimer_ && scheduler_ != nullptr) {
        scheduler_->cancel(*resumeTimer_);
    }
    if (listener_ < 0) {
        return;
    }
    delete incoming_;
    // Removed before the socket is closed, and only while it is still the file this instance
    // made: a program starting meanwhile then makes its own, which nothing here touches.
    const QByteArray path = QFile::encodeName(socketPath());
    struct stat file {};
    if (::stat(path.constData(), &file) == 0 && file.st_dev == socketDevice_ &&
        file.st_ino == socketInode_) {
        ::unlink(path.constData());
    }
    ::close(listener_);
}

QString SingleInstance::socketPath() const {
    return directory_ + QLatin1Char('/') + lock_.socketName();
}

bool SingleInstance::fits(const QStringList& urls) {
    return encode(urls).size() <= maximumMessage;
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

// Whether the request was handed over on a connected socket: the holder said it took it, or it
// closed the connection or answered something else, or it said nothing in time (or it is not a
// program of this user).
enum class Exchange { acknowledged, otherAnswer, noAnswer };

// A connection the holder closed on the request.
bool closedByHolder(int error) {
    return error == EPIPE || error == ECONNRESET;
}

Exchange exchangeRequest(int socket, const QByteArray& message, Deadline deadline) {
    // Only a program of this user gets the request: the path came from a file, not from the
    // kernel.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::geteuid()) {
        return Exchange::noAnswer;
    }
    for (qsizetype sent = 0; sent < message.size();) {
        if (!limitTo(socket, deadline)) {
            return Exchange::noAnswer;
        }
        const ssize_t written =
            ::send(socket, message.constData() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno != EINTR) {
            return closedByHolder(errno) ? Exchange::otherAnswer : Exchange::noAnswer;
        }
        sent += std::max<ssize_t>(written, 0);
    }
    // Taken only once the running program says so: a program that is shutting down may accept
    // the connection and never handle the request.
    QByteArray answer;
    while (answer.size() < acknowledgement.size()) {
        char chunk[16];
        if (!limitTo(socket, deadline)) {
            return Exchange::noAnswer;
        }
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got == 0) {
            break;
        }
        if (got < 0 && errno != EINTR) {
            return closedByHolder(errno) ? Exchange::otherAnswer : Exchange::noAnswer;
        }
        answer.append(chunk, std::max<ssize_t>(got, 0));
    }
    return answer == acknowledgement ? Exchange::acknowledged : Exchange::otherAnswer;
}

// Hands the request to whoever listens where `listening` says at each try (none: nobody has
// said yet; empty: the holder takes no requests), trying again while nothing listens there yet.
SingleInstance::Delivery deliver(const std::function<std::optional<QString>()>& listening,
                                 const QStringList& urls, int timeout) {
    using Delivery = SingleInstance::Delivery;
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    const QByteArray message = SingleInstance::encode(urls);
    for (;;) {
        const std::optional<QString> socketPath = listening();
        if (socketPath && socketPath->isEmpty()) {
            return Delivery::refused;
        }
        if (socketPath) {
            Connected connected = connectTo(QFile::encodeName(*socketPath), deadline);
            if (connected.error == 0) {
                switch (exchangeRequest(connected.socket.get(), message, deadline)) {
                case Exchange::acknowledged:
                    return Delivery::taken;
                case Exchange::otherAnswer:
                    return Delivery::misunderstood;
                case Exchange::noAnswer:
                    return Delivery::unanswered;
                }
            }
            // Nothing listens yet while the holder is still starting, or an ended program's
            // socket is still there; anything else will not change by waiting.
            if (connected.error != ENOENT && connected.error != ECONNREFUSED) {
                return Delivery::unanswered;
            }
        }
        if (std::chrono::steady_clock::now() + retryInterval >= deadline) {
            return Delivery::unanswered;
        }
        std::this_thread::sleep_for(retryInterval);
    }
}

} // namespace

SingleInstance::Delivery SingleInstance::forward(const QString& lockPath, const QStringList& urls,
                                                 int timeout) {
    // Read again at every try: a holder that has just taken the lock has not said yet where it
    // listens, or what an ended one said is still there.
    const Delivery delivery =
        deliver([&lockPath] { return InstanceLock::announcement(lockPath); }, urls, timeout);
    return delivery == Delivery::misunderstood ? Delivery::unanswered : delivery;
}

SingleInstance::Delivery SingleInstance::forwardToEarlier(const QString& lockPath,
                                                          const QStringList& urls, int timeout) {
    const QString socketPath = QFileInfo(lockPath).path() + QLatin1Char('/') +
                               QLatin1String(InstanceLock::earlierSocketName);
    return deliver([&socketPath] { return std::optional<QString>(socketPath); }, urls, timeout);
}

bool SingleInstance::listen(Handler handler) {
    if (listener_ >= 0 || !lock_.held()) {
        return false;
    }
    const QByteArray path = QFile::encodeName(socketPath());
    Listening made;
    if (addressOf(path)) {
        made = listenAt(path);
    } else {
        made.error = ENAMETOOLONG;
    }
    if (made.error != 0) {
        // Later starts learn at once that waiting would not help.
        lock_.announce({});
        return false;
    }
    listener_ = made.socket.release();
    socketDevice_ = made.file.st_dev;
    socketInode_ = made.file.st_ino;
    handler_ = std::move(handler);
    incoming_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(incoming_, &QSocketNotifier::activated, this, &SingleInstance::accept);
    lock_.announce(socketPath());
    return true;
}

void SingleInstance::accept() {
    for (;;) {
        Descriptor socket(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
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
    const std::optional<QStringList> urls = decode(received);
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
    if (incoming_ != nullptr && !incoming_->isEnabled()) {
        if (resumeTimer_ && scheduler_ != nullptr) {
            scheduler_->cancel(*std::exchange(resumeTimer_, std::nullopt));
        }
        incoming_->setEnabled(true);
    }
}

void SingleInstance::pauseAccepting(double seconds) {
    incoming_->setEnabled(false);
    if (scheduler_ == nullptr || resumeTimer_) {
        return;
    }
    resumeTimer_ = scheduler_->schedule(seconds, [this] {
        resumeTimer_.reset();
        incoming_->setEnabled(true);
    });
}

} // namespace vellomira
