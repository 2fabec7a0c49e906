#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vellomira {

// Notifications about the user's session: the machine going to sleep and waking, the screens
// sleeping and waking, the session being switched out and back in. They are named as the
// program's design names them, whatever the platform calls them.
namespace SessionNotification {
inline const QString willSleep = QStringLiteral("NSWorkspaceWillSleepNotification");
inline const QString screensDidSleep = QStringLiteral("NSWorkspaceScreensDidSleepNotification");
inline const QString sessionDidResignActive =
    QStringLiteral("NSWorkspaceSessionDidResignActiveNotification");
inline const QString didWake = QStringLiteral("NSWorkspaceDidWakeNotification");
inline const QString screensDidWake = QStringLiteral("NSWorkspaceScreensDidWakeNotification");
inline const QString sessionDidBecomeActive =
    QStringLiteral("NSWorkspaceSessionDidBecomeActiveNotification");
} // namespace SessionNotification

class SessionEvents {
public:
    using Handler = std::function<void(const QString& notification)>;

    virtual ~SessionEvents() = default;

    // Calls `handler` on the main thread with the name of each notification in `names` that
    // arrives from now on. A later call replaces the earlier one.
    virtual void observe(const QStringList& names, Handler handler) = 0;
};

} // namespace vellomira
