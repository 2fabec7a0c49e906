#include "App/SingleInstance.h"

#include "App/FileDescriptor.h"
#include "Host/Clock.h"
#include "Host/Scheduler.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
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
// Seconds without taking connections once the process has no descriptor left for one.
constexpr double descriptorPause = 0.5;

// Where a folder's descriptor reaches a file of that folder by its name: a link of the kernel's
// own, followed whatever the length of the folder's path.
const QByteArray throughDescriptor = QByteArrayLiteral("/proc/self/fd/");
// The longest descriptor number.
constexpr qsizetype descriptorDigits = 10;

bool fitsAddress(const QByteArray& path) {
    // A longer path would be cut short and name another file.
    return !path.isEmpty() && path.size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// The address of the socket at `path`, or the error that stops it. The kernel takes 107 bytes
// of a path: a longer one (a long home folder, and no runtime folder to take requests in) is
// reached through its folder, opened and held in `folder` while the address is used, and every
// start reaches it that way alike.
struct SocketAddress {
    sockaddr_un address{};
    FileDescriptor folder;
    int error = 0;
};

SocketAddress addressOf(const QByteArray& path) {
    SocketAddress made;
    made.address.sun_family = AF_UNIX;
    QByteArray reached = path;
    if (!fitsAddress(path)) {
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0) {
            made.error = ENAMETOOLONG;
            return made;
        }
        made.folder = FileDescriptor(::open(slash == 0 ? "/" : path.left(slash).constData(),
                                            O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (made.folder.get() < 0) {
            made.error = errno;
            return made;
        }
        reached = throughDescriptor + QByteArray::number(made.folder.get()) + path.mid(slash);
    }
    if (!fitsAddress(reached)) {
        made.error = ENAMETOOLONG;
        return made;
    }
    std::memcpy(made.address.sun_path, reached.constData(), reached.size());
    return made;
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
    FileDescriptor socket;
    int error = 0;
};

Connected connectTo(const QByteArray& path, int milliseconds) {
    const SocketAddress address = addressOf(path);
    if (address.error != 0) {
        return {FileDescriptor(), address.error};
    }
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return {FileDescriptor(), errno};
    }
    if (!limitTo(socket.get(), milliseconds)) {
        return {FileDescriptor(), errno};
    }
    for (;;) {
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.address),
                      sizeof address.address) == 0 ||
            errno == EISCONN) {
            return {std::move(socket), 0};
        }
        if (errno != EINTR) {
            return {FileDescriptor(), errno == EINPROGRESS ? EAGAIN : errno};
        }
    }
}

// A listening socket at `path`, or the error that stopped it: EADDRINUSE when the file is there.
struct Listening {
    FileDescriptor socket;
    struct stat file {};
    int error = 0;
};

Listening bindAndListen(const QByteArray& path) {
    Listening made;
    const SocketAddress address = addressOf(path);
    if (address.error != 0) {
        made.error = address.error;
        return made;
    }
    made.socket = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (made.socket.get() < 0 ||
        ::bind(made.socket.get(), reinterpret_cast<const sockaddr*>(&address.address),
               sizeof address.address) != 0) {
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
// running program's (one that found the lock taken by this start, after its folders were
// removed under it, is ending); where the earlier version's starts look, the caller makes sure
// first that nobody answers. A directory is not ours to remove, with whatever it holds: the program
// then runs without taking requests.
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

} // namespace

struct SingleInstance::Connection {
    FileDescriptor socket;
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
    const QByteArray native = QFile::encodeName(path);
    const QByteArray name = native.mid(native.lastIndexOf('/'));
    return fitsAddress(native) ||
           fitsAddress(throughDescriptor + QByteArray(descriptorDigits, '0') + name);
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
    folder_ = FileDescriptor(
        ::open(QFile::encodeName(directory_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const auto add = [this](Listening& listening, const QByteArray& path) {
        listeners_.push_back(listenerOn(listening.socket.release(), path, listening.file.st_dev,
                                        listening.file.st_ino));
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

SingleInstance::Listener SingleInstance::listenerOn(int socket, const QByteArray& path,
                                                    dev_t device, ino_t inode) {
    Listener listener;
    listener.socket = socket;
    listener.path = path;
    listener.device = device;
    listener.inode = inode;
    listener.notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(listener.notifier, &QSocketNotifier::activated, this,
            [this, socket] { accept(socket); });
    return listener;
}

void SingleInstance::closeListener(const Listener& listener) {
    delete listener.notifier;
    // Removed before the socket is closed, and only while it is still the file this instance
    // made: a program starting meanwhile then makes its own, which nothing here touches.
    struct stat file {};
    if (::stat(listener.path.constData(), &file) == 0 && file.st_dev == listener.device &&
        file.st_ino == listener.inode) {
        ::unlink(listener.path.constData());
    }
    ::close(listener.socket);
}

bool SingleInstance::socketGone() const {
    if (listeners_.empty()) {
        return false;
    }
    const Listener& own = listeners_.front();
    struct stat file {};
    return ::lstat(own.path.constData(), &file) != 0 || file.st_dev != own.device ||
           file.st_ino != own.inode;
}

bool SingleInstance::goneFromItsFolder() const {
    return !listeners_.empty() && isMissingFromFolder(listeners_.front().path, folder_.get());
}

void SingleInstance::listenAgain(bool intoFolderStillThere) {
    if (!socketGone() || (!intoFolderStillThere && goneFromItsFolder())) {
        return;
    }
    Listener& own = listeners_.front();
    folder_ = FileDescriptor(
        ::open(QFile::encodeName(directory_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const QByteArray path = own.path;
    const bool accepting = own.notifier->isEnabled();
    closeListener(own);
    // The lock is this program's: whatever stands at the path now is no running program's.
    Listening made = listenAt(path);
    if (made.error != 0) {
        listeners_.erase(listeners_.begin());
        stopListening();
        lock_.announce({});
        return;
    }
    own = listenerOn(made.socket.release(), path, made.file.st_dev, made.file.st_ino);
    own.notifier->setEnabled(accepting);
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
        closeListener(listener);
    }
    listeners_.clear();
    if (lock_.held()) {
        lock_.withdraw();
    }
}

void SingleInstance::accept(int listener) {
    for (;;) {
        FileDescriptor socket(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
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
