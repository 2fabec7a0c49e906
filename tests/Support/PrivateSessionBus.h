#pragma once

#include "Support/ScopedEnvironment.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace vellomira::test {

// A D-Bus session bus of a test's own: the process's session bus while the object lives, for
// the connections made from then on and the processes started meanwhile. It has no services to
// start on demand: nothing answers until a test puts it there.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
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
    }
    ~PrivateSessionBus() {
        bus_.kill();
        bus_.waitForFinished();
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the bus did not start.
    const QByteArray& address() const { return address_; }

private:
    QTemporaryDir work_;
    QProcess bus_;
    QByteArray address_;
    ScopedEnvironment environment_;
};

// The cases of an executable that stand in for desktop services on the session bus (logind,
// the screen saver, the file manager, RealtimeKit, the portal) run on a bus of their own, out of
// reach of the programs that other tests run beside them on the bus of the test command: there a
// stand-in screen saver turning active stopped every utility of such a program, as a screen
// sleep does. Made by install(), before any case connects.
class OwnSessionBus : public ::testing::Environment {
public:
    static OwnSessionBus* install() {
        auto* bus = new OwnSessionBus;
        ::testing::AddGlobalTestEnvironment(bus);
        return bus;
    }

    void SetUp() override {
        shared_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        bus_.emplace();
        if (bus_->address().isEmpty()) {
            // Then the cases find no bus, rather than the shared one.
            unreachable_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellomira-bus");
        }
    }
    void TearDown() override { bus_.reset(); }

    // The bus the other tests share; empty without one.
    const QByteArray& sharedAddress() const { return shared_; }

private:
    OwnSessionBus() = default;

    QByteArray shared_;
    std::optional<PrivateSessionBus> bus_;
    ScopedEnvironment unreachable_;
};

} // namespace vellomira::test
