#pragma once

#include "Support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

namespace vellomira::test {

// A session bus of a test's own and, once started, GNOME Keyring on it, its login keyring the
// default collection, which the test locks and unlocks as a user does and without a prompt: the
// keyring of the test services is shared by the cases that run beside, and stays unlocked. The
// process's session bus is this one while the object lives. libsecret keeps the first bus it
// reaches for the life of the process, so a case that uses this one runs in a process of its
// own. The bus has no services to start on demand: nothing answers until the keyring runs.
class PrivateKeyring {
public:
    static inline const QByteArray password = "test-pass";

    PrivateKeyring() {
        const QString config = work_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!work_.isValid() || !file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write(
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
            "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
        file.close();
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--config-file=") + config});
        if (!bus_.waitForStarted() || !bus_.waitForReadyRead(60'000)) {
            return;
        }
        address_ = bus_.readLine().trimmed();
        environment_.set("DBUS_SESSION_BUS_ADDRESS", address_);
        connection_ = QDBusConnection::connectToBus(QString::fromUtf8(address_), connectionName);
    }
    ~PrivateKeyring() {
        QDBusConnection::disconnectFromBus(connectionName);
        for (QProcess* process : {&keyring_, &bus_}) {
            process->kill();
            process->waitForFinished();
        }
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool hasBus() const { return connection_.isConnected(); }
    // The keyring's process, for what it wrote on failing.
    QProcess& keyring() { return keyring_; }

    // Starts the keyring with its login keyring unlocked, and returns at once.
    void startKeyring() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address_));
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

    QTemporaryDir work_;
    QProcess bus_;
    QProcess keyring_;
    QByteArray address_;
    ScopedEnvironment environment_;
    QDBusConnection connection_{QString()};
};

} // namespace vellomira::test
