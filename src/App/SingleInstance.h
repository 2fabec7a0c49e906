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

class Scheduler;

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
// directory) and took requests on a socket beside it, the same way: a start that finds it there
// hands over to it rather than run beside it.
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

    // `directories`: the folders of the data the program keeps, each made (0700) when missing.
    // `earlierFolders`: where a program of the earlier version may hold its lock; nothing is made
    // there.
    explicit InstanceLock(QStringList directories, QStringList earlierFolders = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes every lock without waiting, in the order given, so that two starts never each hold
    // one that the other needs. Holds none unless it holds all, and takes none while a program of
    // the earlier version runs.
    Result take();
    bool held() const { return !files_.empty(); }

    // The name of the socket of whoever holds these locks: the same for every start that shares
    // them, another for a program of other data that shares the runtime folder. Empty unless held.
    QString socketName() const;

    // Tells later starts where this program takes requests; an empty path: it takes none.
    void announce(const QString& socketPath);

    // What the holder of the lock file at `lockPath` announced: none while it has announced
    // nothing yet (it is still starting) or the file is not one of this user's; an empty string
    // when it takes no requests.
    static std::optional<QString> announcement(const QString& lockPath);

private:
    QStringList directories_;
    QStringList earlierFolders_;
    std::vector<int> files_;
    QString socketName_;
};

// The holder's side of the hand-over: a Unix-domain socket in the user's private runtime folder,
// where other starts bring their request (a plain start is a reopen, URL arguments are opened
// URLs), whether or not the program then takes it.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // A request another start forwarded: no URLs for a reopen.
    using Handler = std::function<void(const QStringList& urls)>;

    // What became of a request handed over.
    enum class Delivery {
        taken,
        // Nobody answered in time: the holder is stopped, busy, or still starting.
        unanswered,
        // The holder said it takes no requests.
        refused,
        // The holder closed the connection, or answered something else, without taking the
        // request: it speaks another language. Only forwardToEarlier() tells it apart; a program
        // of this version that does so is ending, and counts as unanswered.
        misunderstood,
    };

    // Connections held at once; past that the rest wait in the kernel's queue.
    static constexpr std::size_t maximumConnections = 32;
    // Seconds a connection has to bring its whole request.
    static constexpr double requestDeadline = 2.0;

    // The socket goes in `directory`, a folder only this user can enter (0700), under the name
    // `lock` gives it. `scheduler` bounds how long a connection may take; without one it may take
    // forever.
    SingleInstance(InstanceLock& lock, QString directory, Scheduler* scheduler = nullptr,
                   QObject* parent = nullptr);
    // Closes every connection and removes the socket file, while it is still the one this
    // instance made.
    ~SingleInstance() override;

    QString socketPath() const;

    // Whether a request for `urls` is small enough to be handed over.
    static bool fits(const QStringList& urls);

    // Hands the request to whoever holds the lock file at `lockPath`, where it finds the holder's
    // socket. Waits at most `timeout` milliseconds in all, trying again while the holder has not
    // said where it listens or nothing listens there yet: the holder may still be starting.
    static Delivery forward(const QString& lockPath, const QStringList& urls, int timeout = 2000);
    // Hands the request to a program of the earlier version that holds the lock file at
    // `lockPath`, on its socket beside it, as forward() does; a holder that does not take it is
    // misunderstood rather than unanswered when it closed the connection or answered otherwise.
    static Delivery forwardToEarlier(const QString& lockPath, const QStringList& urls,
                                     int timeout = 2000);

    // Listens, and tells other starts through the lock where, or that it takes no requests:
    // false when this start does not hold the lock or the socket cannot be made (a directory is
    // at its path). Requests are handed to `handler` on the thread that called listen(), from its
    // event loop.
    bool listen(Handler handler);

    // The request's bytes: one line per URL after a first line "open", or "reopen".
    static QByteArray encode(const QStringList& urls);
    // None for anything else than what encode() writes.
    static std::optional<QStringList> decode(const QByteArray& message);

    std::size_t openConnections() const { return connections_.size(); }

private:
    struct Connection;

    void accept();
    void read(Connection* connection);
    void drop(Connection* connection);
    // Stops taking connections for a while, or until one of those held ends.
    void pauseAccepting(double seconds);

    InstanceLock& lock_;
    QString directory_;
    Scheduler* scheduler_;
    int listener_ = -1;
    // The socket file this instance made, so that it never removes one made by another.
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    QSocketNotifier* incoming_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_;
    Handler handler_;
    std::optional<quint64> resumeTimer_;
};

} // namespace vellomira
