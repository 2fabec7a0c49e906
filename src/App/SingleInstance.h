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

// One program per user session. Which start is the program is decided by a lock on a file in
// the user's private runtime directory, taken before anything else starts and dropped by the
// kernel when the process ends, however it ends. The holder listens on a Unix-domain socket
// beside it; any other start hands its request to the holder there and exits, whether or not
// the holder takes it: a plain start is a reopen, URL arguments are opened URLs.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // A request another start forwarded: no URLs for a reopen.
    using Handler = std::function<void(const QStringList& urls)>;

    // Connections held at once; past that the rest wait in the kernel's queue.
    static constexpr std::size_t maximumConnections = 32;
    // Seconds a connection has to bring its whole request.
    static constexpr double requestDeadline = 2.0;

    // `directory`: a directory only this user can enter (0700), where the lock and the socket
    // live. `scheduler` bounds how long a connection may take; without one it may take forever.
    explicit SingleInstance(QString directory, Scheduler* scheduler = nullptr,
                            QObject* parent = nullptr);
    // Closes every connection and removes the socket file, while it is still the one this
    // instance made; the lock goes last.
    ~SingleInstance() override;

    QString socketPath() const;
    QString lockPath() const;

    // Takes the program's lock without waiting; true when this start holds it, now or already.
    bool lock();
    bool holdsLock() const { return lockFile_ >= 0; }

    // Whether a request for `urls` is small enough to be handed over.
    static bool fits(const QStringList& urls);

    // Hands the request to a running instance; true when one took it. Waits at most `timeout`
    // milliseconds in all, trying again while nothing listens yet: the holder of the lock may
    // still be starting.
    bool forward(const QStringList& urls, int timeout = 2000) const;

    // Takes the lock if this start does not hold it yet, then listens; false when another start
    // holds the lock or the socket cannot be made (a directory is at its path). Requests are handed
    // to `handler` on the thread that called listen(), from its event loop.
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

    QString directory_;
    Scheduler* scheduler_;
    int lockFile_ = -1;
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
