#pragma once

#include "App/HolderWatch.h"
#include "App/InstanceLock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace vellomira {

class Clock;
class Scheduler;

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

    // Whether a socket can be made at `path`: the kernel takes only a short path, or a short
    // name in a folder reached through its descriptor.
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
    // Makes the socket again where it is no longer the one this instance made (its folder was
    // removed under the program, say), once the lock is this program's again; when it cannot,
    // says through the lock that the program takes no requests. Nothing before listen() or once
    // it stopped listening.
    // Unless `intoFolderStillThere`, nothing is made in a folder that is still the one the
    // socket was made in (see InstanceLock::retake()).
    void listenAgain(bool intoFolderStillThere);
    // Whether it listens, and nothing is at its socket's path while the folder is still the one
    // it was made in: a folder being emptied before it is removed, say.
    bool goneFromItsFolder() const;

    // The request's bytes: one line per URL after a first line "open", or "reopen".
    static QByteArray encode(const QStringList& urls);
    // None for anything else than what encode() writes.
    static std::optional<QStringList> decode(const QByteArray& message);

    std::size_t openConnections() const { return connections_.size(); }

private:
    struct Connection;
    struct Listener;

    // Its own socket is no longer at its path.
    bool socketGone() const;
    // Takes requests on `socket`, the file at `path`.
    Listener listenerOn(int socket, const QByteArray& path, dev_t device, ino_t inode);
    void closeListener(const Listener& listener);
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
    // The folder of its own socket, open.
    FileDescriptor folder_;
    bool listened_ = false;
    std::vector<std::unique_ptr<Connection>> connections_;
    Handler handler_;
    std::function<bool()> ending_;
    std::optional<quint64> resumeTimer_;
};

} // namespace vellomira
