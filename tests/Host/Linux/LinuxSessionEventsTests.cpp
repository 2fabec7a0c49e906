#include "Host/Linux/LinuxSessionEvents.h"
#include "Support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_7");

// The tests stand in for logind and the screen saver on a session bus of their own; the code
// under test listens there in place of the system bus.
test::OwnSessionBus* const ownBus = test::OwnSessionBus::install();

class LinuxSessionEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no D-Bus session bus";
        }
    }

    static QDBusConnection connect(const QString& name, const QString& ownedService = {}) {
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (!ownedService.isEmpty()) {
            EXPECT_TRUE(connection.registerService(ownedService));
        }
        return connection;
    }

    static void send(QDBusConnection& from, const QString& path, const QString& interface,
                     const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        ASSERT_TRUE(from.send(signal));
    }

    // Waits for `count` deliveries, or a deadline long past any D-Bus round trip.
    void waitFor(qsizetype count) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (received.size() < count && elapsed.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
    }

    QStringList received;
};

TEST_F(LinuxSessionEventsTest, MapsLogindAndScreenSaverSignals) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnection logind =
        connect(QStringLiteral("fake-logind"), QStringLiteral("org.freedesktop.login1"));
    QDBusConnection saver =
        connect(QStringLiteral("fake-saver"), QStringLiteral("org.freedesktop.ScreenSaver"));
    LinuxSessionEvents events(bus, bus, sessionPath);
    events.observe({SessionNotification::willSleep, SessionNotification::didWake,
                    SessionNotification::screensDidSleep, SessionNotification::screensDidWake,
                    SessionNotification::sessionDidResignActive,
                    SessionNotification::sessionDidBecomeActive},
                   [this](const QString& name) { received.append(name); });

    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    send(logind, QStringLiteral("/org/freedesktop/login1"), manager,
         QStringLiteral("PrepareForSleep"), {true});
    waitFor(1);
    send(saver, QStringLiteral("/org/freedesktop/ScreenSaver"),
         QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), {true});
    waitFor(2);
    send(logind, sessionPath, properties, QStringLiteral("PropertiesChanged"),
         {session, QVariantMap{{QStringLiteral("Active"), false}}, QStringList()});
    waitFor(3);
    // Another property of the session, and another session, say nothing.
    send(logind, sessionPath, properties, QStringLiteral("PropertiesChanged"),
         {session, QVariantMap{{QStringLiteral("IdleHint"), true}}, QStringList()});
    send(logind, QStringLiteral("/org/freedesktop/login1/session/_8"), properties,
         QStringLiteral("PropertiesChanged"),
         {session, QVariantMap{{QStringLiteral("Active"), true}}, QStringList()});
    send(logind, sessionPath, properties, QStringLiteral("PropertiesChanged"),
         {session, QVariantMap{{QStringLiteral("Active"), true}}, QStringList()});
    waitFor(4);
    send(saver, QStringLiteral("/org/freedesktop/ScreenSaver"),
         QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), {false});
    waitFor(5);
    send(logind, QStringLiteral("/org/freedesktop/login1"), manager,
         QStringLiteral("PrepareForSleep"), {false});
    waitFor(6);

    EXPECT_EQ(received,
              (QStringList{SessionNotification::willSleep, SessionNotification::screensDidSleep,
                           SessionNotification::sessionDidResignActive,
                           SessionNotification::sessionDidBecomeActive,
                           SessionNotification::screensDidWake, SessionNotification::didWake}));
    logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    saver.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-saver"));
}

TEST_F(LinuxSessionEventsTest, IgnoresImpostorsAndUnobservedNames) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnection logind =
        connect(QStringLiteral("real-logind"), QStringLiteral("org.freedesktop.login1"));
    QDBusConnection impostor = connect(QStringLiteral("impostor"));
    LinuxSessionEvents events(bus, bus, sessionPath);
    events.observe({SessionNotification::didWake},
                   [this](const QString& name) { received.append(name); });
    // A second observer, as a feature adds while it runs, hears the same and nothing more.
    QStringList alsoReceived;
    const auto observation =
        events.addObserver({SessionNotification::didWake},
                           [&alsoReceived](const QString& name) { alsoReceived.append(name); });

    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    send(impostor, QStringLiteral("/org/freedesktop/login1"), manager,
         QStringLiteral("PrepareForSleep"), {false});
    send(logind, QStringLiteral("/org/freedesktop/login1"), manager,
         QStringLiteral("PrepareForSleep"), {true}); // will sleep: not observed
    send(logind, QStringLiteral("/org/freedesktop/login1"), manager,
         QStringLiteral("PrepareForSleep"), {false});
    waitFor(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QStringList{SessionNotification::didWake});
    EXPECT_EQ(alsoReceived, QStringList{SessionNotification::didWake});
    logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("real-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

// A program that another test runs beside these, on the bus of the test command, takes the
// stand-in screen saver for the desktop's: its screens would sleep, and every utility stop.
TEST_F(LinuxSessionEventsTest, TheStandInsReachNoProgramOfTheOtherTests) {
    if (ownBus->sharedAddress().isEmpty()) {
        GTEST_SKIP() << "no bus shared with other tests";
    }
    QDBusConnection shared = QDBusConnection::connectToBus(
        QString::fromUtf8(ownBus->sharedAddress()), QStringLiteral("other-tests"));
    ASSERT_TRUE(shared.isConnected());
    LinuxSessionEvents program(QDBusConnection(QString()), shared);
    QStringList heardByTheProgram;
    program.observe({SessionNotification::screensDidSleep},
                    [&](const QString& name) { heardByTheProgram.append(name); });

    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnection saver =
        connect(QStringLiteral("fake-saver"), QStringLiteral("org.freedesktop.ScreenSaver"));
    LinuxSessionEvents events(bus, bus, sessionPath);
    events.observe({SessionNotification::screensDidSleep},
                   [this](const QString& name) { received.append(name); });
    send(saver, QStringLiteral("/org/freedesktop/ScreenSaver"),
         QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), {true});
    waitFor(1);
    // The bus had sent the signal to every listener by then: what reached the program comes
    // before the answer to this call.
    shared.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.ScreenSaver"));
    QCoreApplication::processEvents();

    EXPECT_EQ(received, QStringList{SessionNotification::screensDidSleep});
    EXPECT_TRUE(heardByTheProgram.isEmpty()) << heardByTheProgram.join(u' ').toStdString();
    saver.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-saver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("other-tests"));
}

} // namespace
} // namespace vellomira
