#pragma once

#include "Host/SessionEvents.h"

#include <QDBusConnection>
#include <QObject>

namespace vellomira {

// Session notifications from the desktop's D-Bus services:
// - logind's PrepareForSleep(true/false) on the system bus: will sleep / did wake;
// - the screen saver's ActiveChanged(true/false) on the session bus (freedesktop and GNOME
//   names): screens did sleep / screens did wake;
// - the Active property of our own logind session: session did resign / become active.
// Only signals sent by the owners of those well-known names are heard. Where a bus cannot be
// reached, its notifications never arrive and nothing else happens.
class LinuxSessionEvents final : public QObject, public SessionEvents {
    Q_OBJECT

public:
    // `sessionPath`: the logind object of our session; found through logind when empty.
    LinuxSessionEvents(QDBusConnection systemBus, QDBusConnection sessionBus,
                       QString sessionPath = QString());
    LinuxSessionEvents();

    void observe(const QStringList& names, Handler handler) override;

private Q_SLOTS:
    void prepareForSleep(bool start);
    void screenSaverActiveChanged(bool active);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    void deliver(const QString& name);

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    QStringList names_;
    Handler handler_;
};

} // namespace vellomira
