#include "App/SingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace vellomira {

namespace {

// A request is a few short lines; anything longer is not one of ours.
constexpr qint64 maximumMessage = 64 * 1024;
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

} // namespace

SingleInstance::SingleInstance(QString directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const {
    return directory_ + QStringLiteral("/app.vellomira.instance");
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

bool SingleInstance::forward(const QStringList& urls, int timeout) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeout)) {
        return false;
    }
    socket.write(encode(urls));
    if (!socket.waitForBytesWritten(timeout)) {
        return false;
    }
    // Taken only once the running program says so: a program that is shutting down may accept
    // the connection and never handle the request.
    QByteArray answer;
    while (answer.size() < acknowledgement.size() && socket.waitForReadyRead(timeout)) {
        answer += socket.readAll();
    }
    return answer == acknowledgement;
}

bool SingleInstance::listen(Handler handler) {
    handler_ = std::move(handler);
    server_ = std::make_unique<QLocalServer>();
    // The directory is the user's own (0700); the socket is still made for the user alone.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath())) {
        // A socket left by a program that ended without removing it: nobody answers there.
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        if (probe.waitForConnected(200)) {
            return false;
        }
        QFile::remove(socketPath());
        if (!server_->listen(socketPath())) {
            return false;
        }
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        const QPointer<QLocalSocket> held(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, held, buffer] {
            if (!held) {
                return;
            }
            *buffer += held->readAll();
            if (buffer->size() > maximumMessage) {
                held->abort();
                return;
            }
            if (!buffer->endsWith("\n\n")) {
                return;
            }
            const std::optional<QStringList> urls = decode(*buffer);
            buffer->clear();
            if (!urls) {
                held->abort();
                return;
            }
            held->write(acknowledgement);
            held->flush();
            if (handler_) {
                handler_(*urls);
            }
        });
    }
}

} // namespace vellomira
