#pragma once

#include "Support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

namespace vellomira::test {

// GNOME Keyring, once started, on a session bus of a test's own (PrivateSessionBus), its login
// keyring the default collection, which the test locks and unlocks as a user does and without a
// prompt: the keyring of the test services is shared by the cases that run beside, and stays
// unlocked. libsecret keeps the first bus it reaches for the life of the process, so a case that
// uses this one runs in a process of its own.
class PrivateKeyring {
public:
    static inline const QByteArray password = "test-pass";

    PrivateKeyring() {
        if (!bus_.address().isEmpty()) {
            connection_ =
                QDBusConnection::connectToBus(QString::fromUtf8(bus_.address()), connectionName);
        }
    }
    ~PrivateKeyring() {
        QDBusConnection::disconnectFromBus(connectionName);
        keyring_.kill();
        keyring_.waitForFinished();
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool hasBus() const { return connection_.isConnected(); }
    // The keyring's process, for what it wrote on failing.
    QProcess& keyring() { return keyring_; }

    // Starts the keyring with its login keyring unlocked, and returns at once.
    void startKeyring() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QString::fromUtf8(bus_.address()));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), work_.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work_.path());
        keyring_.setProcessEnvironment(environment);
        keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                        QStringLiteral("--components=secrets")});
        if (keyring_.waitForStarted()) {
            keyring_.write(password);
            keyring_.closeWriteChannel();
        }
    }

    // Starts the keyring and waits until it answers on the bus.
    bool startKeyringAndWait() {
        QDBusServiceWatcher watcher(service, connection_,
                                    QDBusServiceWatcher::WatchForRegistration);
        bool registered = false;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered,
                         [&] { registered = true; });
        startKeyring();
        // A busy machine may take a while to start it.
        const QDeadlineTimer deadline(120'000);
        QTimer tick;
        tick.start(50);
        while (!registered && !connection_.interface()->isServiceRegistered(service)) {
            if (deadline.hasExpired() || keyring_.state() != QProcess::Running) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    // As the desktop locks it when the screen locks.
    bool lock() {
        const QDBusObjectPath collection = defaultCollection();
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, servicePath, serviceInterface, QStringLiteral("Lock"));
        message << QVariant::fromValue(QList<QDBusObjectPath>{collection});
        return !collection.path().isEmpty() &&
               connection_.call(message).type() == QDBusMessage::ReplyMessage;
    }

    // As the desktop unlocks it with the user's password: through GNOME Keyring's own interface,
    // which takes the password from the caller instead of prompting.
    bool unlock() {
        const QDBusObjectPath collection = defaultCollection();
        QDBusMessage open = QDBusMessage::createMethodCall(service, servicePath, serviceInterface,
                                                           QStringLiteral("OpenSession"));
        open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
        const QDBusMessage opened = connection_.call(open);
        if (collection.path().isEmpty() || opened.type() != QDBusMessage::ReplyMessage ||
            opened.arguments().size() != 2) {
            return false;
        }
        QDBusArgument secret;
        secret.beginStructure();
        secret << opened.arguments().at(1).value<QDBusObjectPath>() << QByteArray() << password
               << QStringLiteral("text/plain");
        secret.endStructure();
        QDBusMessage unlock = QDBusMessage::createMethodCall(
            service, servicePath,
            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
            QStringLiteral("UnlockWithMasterPassword"));
        unlock << QVariant::fromValue(collection) << QVariant::fromValue(secret);
        return connection_.call(unlock).type() == QDBusMessage::ReplyMessage;
    }

private:
    static inline const QString connectionName = QStringLiteral("vellomira-private-keyring");
    static inline const QString service = QStringLiteral("org.freedesktop.secrets");
    static inline const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
    static inline const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

    QDBusObjectPath defaultCollection() {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, servicePath, serviceInterface, QStringLiteral("ReadAlias"));
        message << QStringLiteral("default");
        const QDBusMessage reply = connection_.call(message);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().at(0).value<QDBusObjectPath>()
                   : QDBusObjectPath();
    }

    PrivateSessionBus bus_;
    QTemporaryDir work_;
    QProcess keyring_;
    QDBusConnection connection_{QString()};
};

} // namespace vellomira::test
