#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

namespace vellomira {

// One program per user session. The first start listens on a Unix-domain socket in the user's
// private runtime directory; a later start hands its request to it there and exits: a plain
// start is a reopen, URL arguments are opened URLs.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // A request another start forwarded: no URLs for a reopen.
    using Handler = std::function<void(const QStringList& urls)>;

    // `directory`: a directory only this user can enter (0700), where the socket lives.
    explicit SingleInstance(QString directory, QObject* parent = nullptr);
    // Closes every connection and removes the socket file, while it is still the one this
    // instance made.
    ~SingleInstance() override;

    QString socketPath() const;

    // Hands the request to a running instance; true when one took it. Waits at most `timeout`
    // milliseconds in all for it to answer.
    bool forward(const QStringList& urls, int timeout = 2000) const;

    // Starts listening; false when the socket cannot be made or a running instance answers on
    // it. A socket file that no program answers on any more is removed first. Requests are
    // handed to `handler` on the thread that called listen(), from its event loop.
    bool listen(Handler handler);

    // The request's bytes: one line per URL after a first line "open", or "reopen".
    static QByteArray encode(const QStringList& urls);
    // None for anything else than what encode() writes.
    static std::optional<QStringList> decode(const QByteArray& message);

private:
    struct Connection;

    void accept();
    void read(Connection* connection);
    void drop(Connection* connection);

    QString directory_;
    int listener_ = -1;
    // The socket file this instance made, so that it never removes one made by another.
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    QSocketNotifier* incoming_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_;
    Handler handler_;
};

} // namespace vellomira
