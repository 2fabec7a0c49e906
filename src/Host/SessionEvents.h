#pragma once

#include "Host/ObserverList.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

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

    // Destroying it ends the observation.
    class Observation {
    public:
        virtual ~Observation() = default;
    };

    // An observer of its own, beside the one of observe() and any other: `handler` hears, on
    // the main thread, each notification in `names` until the returned object is destroyed
    // (a feature that watches for wakes while it runs). Main thread only.
    std::unique_ptr<Observation> addObserver(const QStringList& names, Handler handler);

protected:
    // Implementations pass every notification that arrives here as well as to the handler of
    // observe().
    void deliverToObservers(const QString& name);

private:
    ObserverList<Observation, QString> observers_;
};

} // namespace vellomira
