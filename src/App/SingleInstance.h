#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

namespace vellomira {

class Clock;
class Scheduler;

// What a start sees of the program that holds the lock, to tell one on its way (starting, or
// ending) from one that stopped: its main thread, where it starts and where it answers.
struct HolderProgress {
    // Processor time the main thread has used, in clock ticks.
    quint64 ticks = 0;
    // The main thread runs, waits only for a processor, or waits on a disk.
    bool active = false;
};

// How long a start waits for the holder of the lock to answer: for as long as it moves (it uses
// the processor, or is about to), and never longer than a bound, past which a holder that still
// works without answering is taken for one caught in a loop.
class HolderWatch {
public:
    struct Limits {
        // Seconds the holder may stand still: stopped, or waiting for something that does not
        // come. Long enough for a holder that waits on another busy program of the desktop.
        double still = 10.0;
        // Seconds in all: far longer than a start takes on a busy machine.
        double longest = 120.0;
    };

    HolderWatch(double now, Limits limits);

    // Notes what was seen of the holder at `now` (none: nothing can be told of it); false once
    // waiting longer would be of no use.
    bool worthWaiting(double now, const std::optional<HolderProgress>& seen);

private:
    Limits limits_;
    double began_;
    double lastMoved_;
    std::optional<quint64> ticks_;
};

// Which start is the program: the one that holds a lock on a file beside each kind of data the
// program keeps (its history's folder, its settings' folder), taken before anything else starts
// and dropped by the kernel when the process ends, however it ends. Every start of the user that
// would use the same data meets the same files, whatever its environment says about runtime or
// temporary folders, so two programs never share a history or settings.
//
// The holder writes into its lock files where it takes requests from other starts, so that a
// start whose environment names other folders still finds it.
//
// A program of the earlier version, which may still run after an upgrade, held one lock of the
// same name in its temporary folder (the runtime folder, else ours in the system's temporary
// directory), exclusive, and took requests on a socket beside it, the same way: a start that
// finds it there hands over to it rather than run beside it. The program holds that lock too,
// shared (programs of other data that share the folder hold it together), and takes requests
// beside it, so that a start of the earlier version hands over to it in turn.
//
// A folder that cannot be written (read-only, or its parent is) holds no lock when none is there
// yet: no program can change what is in it, so it is passed over and the other decides. When
// neither can hold one, a lock in the runtime folder named after the data's folders decides,
// which every start of the user with the same data and runtime folder meets.
class InstanceLock final {
public:
    static constexpr const char* fileName = "app.vellomira.lock";
    // The earlier version's socket, beside its lock.
    static constexpr const char* earlierSocketName = "app.vellomira.instance";

    enum class Outcome {
        // This start holds every lock: it is the program.
        taken,
        // Another start holds `path`: this one hands over.
        busy,
        // A program of the earlier version holds `path`: this one hands over to it.
        earlier,
        // `path` cannot serve as a lock, for `fault`: this start neither runs nor hands over.
        refused,
    };
    enum class Fault {
        none,
        // A symbolic link is at the lock's path; it is never followed.
        link,
        directory,
        // A socket, a pipe or a device.
        notAFile,
        // The file, or the folder it goes in, belongs to `owner`, not to this start's user.
        otherOwner,
        writableByOthers,
        // The file cannot be made, opened or locked: `error` says why.
        unavailable,
    };
    struct Result {
        Outcome outcome = Outcome::refused;
        QString path;
        Fault fault = Fault::none;
        int error = 0;
        uid_t owner = 0;
    };

    // `directories`: the folders of the data the program keeps, each made (0700) when missing,
    // but never inside a folder of another user. `earlierFolders`: where a program of the
    // earlier version may hold its lock; only its lock file is made there, in a private folder
    // of this user. `runtimeFolder`: a private folder of this user, for the lock that decides
    // when no data folder can hold one.
    explicit InstanceLock(QStringList directories, QStringList earlierFolders = {},
                          QString runtimeFolder = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes every lock without waiting, in the order given, so that two starts never each hold
    // one that the other needs. Holds none unless it holds all, and takes none while a program of
    // the earlier version runs.
    Result take();
    bool held() const { return !files_.empty(); }

    // A data folder that holds no lock because it cannot be written, and why (`error`).
    struct Unwritable {
        QString folder;
        int error = 0;
    };
    // Empty unless held.
    const QList<Unwritable>& unwritableFolders() const { return unwritable_; }
    // The folders whose locks this program holds and announces in, the runtime folder's last.
    const QStringList& lockedFolders() const { return locked_; }
    // The folders where it holds the earlier version's lock, and takes that version's requests.
    const QStringList& earlierLockFolders() const { return earlierHeld_; }

    // The name of the socket of whoever holds these locks: the same for every start that shares
    // them, another for a program of other data that shares the runtime folder. Empty unless held.
    QString socketName() const;

    // Tells later starts where this program takes requests; an empty path: it takes none.
    void announce(const QString& socketPath);
    // Takes the announcement back: the program takes no more requests because it is ending, and
    // starts wait for it to let go of the lock.
    void withdraw();

    // What the holder of the lock file at `lockPath` announced: none while it has announced
    // nothing yet (it is still starting, or ending) or the file is not one of this user's; an
    // empty string when it takes no requests.
    static std::optional<QString> announcement(const QString& lockPath);

    // Whether a program holds the lock file at `lockPath`, and how its holder moves, when that
    // can be told (the holder is a process this start can see).
    struct Holder {
        bool held = false;
        std::optional<HolderProgress> progress;
    };
    static Holder holderOf(const QString& lockPath);

private:
    QStringList directories_;
    QStringList earlierFolders_;
    QString runtimeFolder_;
    std::vector<int> files_;
    std::vector<int> earlierFiles_;
    QList<Unwritable> unwritable_;
    QStringList locked_;
    QStringList earlierHeld_;
    QString socketName_;
};

// The holder's side of the hand-over: a Unix-domain socket in a folder of the user's (the runtime
// folder, or one beside a lock), where other starts bring their request (a plain start is a reopen,
// URL arguments are opened URLs), whether or not the program then takes it.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // A request another start forwarded: no URLs for a reopen.
    using Handler = std::function<void(const QStringList& urls)>;

    // What became of a request handed over.
    enum class Delivery {
        taken,
        // The holder stopped moving without answering, or worked past every bound.
        unanswered,
        // The holder let go of the lock without taking the request: it ended, and this start
        // may be the program now.
        ended,
        // The holder said it takes no requests.
        refused,
        // The holder closed the connection, or answered something else, without taking the
        // request: it speaks another language. Only forwardToEarlier() tells it apart; a program
        // of this version that closes on a request is ending, and is waited for.
        misunderstood,
    };

    // How a start waits for the holder of the lock: the clock it waits by, for how long, and
    // what it sees of the holder (InstanceLock::holderOf() unless a test says otherwise).
    struct Waiting {
        Clock* clock = nullptr;
        HolderWatch::Limits limits;
        std::function<InstanceLock::Holder(const QString& lockPath)> holder;
    };

    // Connections held at once; past that the rest wait in the kernel's queue.
    static constexpr std::size_t maximumConnections = 32;
    // Seconds a connection has to bring its whole request.
    static constexpr double requestDeadline = 2.0;

    // The socket goes in `directory`, a folder of this user that nobody else can write, under the
    // name `lock` gives it. `scheduler` bounds how long a connection may take; without one it may
    // take forever.
    SingleInstance(InstanceLock& lock, QString directory, Scheduler* scheduler = nullptr,
                   QObject* parent = nullptr);
    // Closes every connection and removes the socket file, while it is still the one this
    // instance made.
    ~SingleInstance() override;

    QString socketPath() const;

    // Whether a request for `urls` is small enough to be handed over.
    static bool fits(const QStringList& urls);

    // Hands the request to whoever holds the lock file at `lockPath`, where it finds the holder's
    // socket. Waits while the holder has not said where it listens, nothing listens there yet or
    // it has not answered, for as long as `waiting` allows: the holder may still be starting, or
    // ending.
    static Delivery forward(const QString& lockPath, const QStringList& urls,
                            const Waiting& waiting);
    // Hands the request to a program of the earlier version that holds the lock file at
    // `lockPath`, on its socket beside it, as forward() does; a holder that does not take it is
    // misunderstood rather than unanswered when it closed the connection or answered otherwise.
    static Delivery forwardToEarlier(const QString& lockPath, const QStringList& urls,
                                     const Waiting& waiting);

    // Whether a socket can be made at `path`: the kernel takes only short paths.
    static bool fitsSocketPath(const QString& path);

    // Listens, and tells other starts through the lock where, or that it takes no requests:
    // false when this start does not hold the lock or the socket cannot be made (a directory is
    // at its path). Listens also where the earlier version's starts look, unless another
    // program listens there already. Requests are handed to `handler` on the thread that called
    // listen(), from its event loop; none is taken once `ending` says the program was told to
    // quit (by a signal, before its event loop has seen it).
    bool listen(Handler handler, std::function<bool()> ending = {});
    // Takes no more requests, for good, and says so through the lock: the program is ending.
    // Starts that come meanwhile wait until it has ended.
    void stopListening();

    // The request's bytes: one line per URL after a first line "open", or "reopen".
    static QByteArray encode(const QStringList& urls);
    // None for anything else than what encode() writes.
    static std::optional<QStringList> decode(const QByteArray& message);

    std::size_t openConnections() const { return connections_.size(); }

private:
    struct Connection;
    struct Listener;

    void accept(int listener);
    void read(Connection* connection);
    void drop(Connection* connection);
    // Stops taking connections for a while, or until one of those held ends.
    void pauseAccepting(double seconds);
    void setAccepting(bool accepting);

    InstanceLock& lock_;
    QString directory_;
    Scheduler* scheduler_;
    // Its own socket first, then those where the earlier version's starts look.
    std::vector<Listener> listeners_;
    bool listened_ = false;
    std::vector<std::unique_ptr<Connection>> connections_;
    Handler handler_;
    std::function<bool()> ending_;
    std::optional<quint64> resumeTimer_;
};

} // namespace vellomira
