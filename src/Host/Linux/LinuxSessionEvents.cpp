#include "Host/Linux/LinuxSessionEvents.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <unistd.h>

namespace vellomira {

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");

QString findOwnSessionPath(QDBusConnection& systemBus) {
    QDBusMessage call = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager,
                                                       QStringLiteral("GetSessionByPID"));
    call << static_cast<quint32>(::getpid());
    const QDBusReply<QDBusObjectPath> reply = systemBus.call(call, QDBus::Block, 1000);
    return reply.isValid() ? reply.value().path() : QString();
}

} // namespace

LinuxSessionEvents::LinuxSessionEvents()
    : LinuxSessionEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus()) {}

LinuxSessionEvents::LinuxSessionEvents(QDBusConnection systemBus, QDBusConnection sessionBus,
                                       QString sessionPath)
    : systemBus_(std::move(systemBus)), sessionBus_(std::move(sessionBus)) {
    if (systemBus_.isConnected()) {
        systemBus_.connect(login1Service, login1Path, login1Manager,
                           QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        if (sessionPath.isEmpty()) {
            sessionPath = findOwnSessionPath(systemBus_);
        }
        if (!sessionPath.isEmpty()) {
            systemBus_.connect(login1Service, sessionPath,
                               QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), this,
                               SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
        }
    }
    if (sessionBus_.isConnected()) {
        sessionBus_.connect(QStringLiteral("org.freedesktop.ScreenSaver"),
                            QStringLiteral("/org/freedesktop/ScreenSaver"),
                            QStringLiteral("org.freedesktop.ScreenSaver"),
                            QStringLiteral("ActiveChanged"), this,
                            SLOT(screenSaverActiveChanged(bool)));
        sessionBus_.connect(
            QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
            QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
            SLOT(screenSaverActiveChanged(bool)));
    }
}

void LinuxSessionEvents::observe(const QStringList& names, Handler handler) {
    names_ = names;
    handler_ = std::move(handler);
}

void LinuxSessionEvents::deliver(const QString& name) {
    if (handler_ && names_.contains(name)) {
        handler_(name);
    }
    deliverToObservers(name);
}

void LinuxSessionEvents::prepareForSleep(bool start) {
    deliver(start ? SessionNotification::willSleep : SessionNotification::didWake);
}

void LinuxSessionEvents::screenSaverActiveChanged(bool active) {
    deliver(active ? SessionNotification::screensDidSleep : SessionNotification::screensDidWake);
}

void LinuxSessionEvents::sessionPropertiesChanged(const QString& interface,
                                                  const QVariantMap& changed,
                                                  const QStringList& /*invalidated*/) {
    if (interface != login1Session) {
        return;
    }
    const auto active = changed.constFind(QStringLiteral("Active"));
    if (active == changed.cend() || active->typeId() != QMetaType::Bool) {
        return;
    }
    deliver(active->toBool() ? SessionNotification::sessionDidBecomeActive
                             : SessionNotification::sessionDidResignActive);
}

} // namespace vellomira
