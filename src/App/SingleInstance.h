#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalServer;

namespace vellomira {

// One program per user session. The first start listens on a local socket in the user's
// private runtime directory; a later start hands its request to it there and exits: a plain
// start is a reopen, URL arguments are opened URLs.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // A request another start forwarded: no URLs for a reopen.
    using Handler = std::function<void(const QStringList& urls)>;

    // `directory`: a directory only this user can enter (0700), where the socket lives.
    explicit SingleInstance(QString directory, QObject* parent = nullptr);
    ~SingleInstance() override;

    QString socketPath() const;

    // Hands the request to a running instance; true when one took it. Waits at most `timeout`
    // milliseconds for it to answer.
    bool forward(const QStringList& urls, int timeout = 2000) const;

    // Starts listening; false when the socket cannot be made. A socket file that no program
    // answers on any more is removed first.
    bool listen(Handler handler);

    // The request's bytes: one line per URL after a first line "open", or "reopen".
    static QByteArray encode(const QStringList& urls);
    // None for anything else than what encode() writes.
    static std::optional<QStringList> decode(const QByteArray& message);

private:
    void accept();

    QString directory_;
    std::unique_ptr<QLocalServer> server_;
    Handler handler_;
};

} // namespace vellomira
