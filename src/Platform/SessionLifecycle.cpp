#include "Platform/SessionLifecycle.h"

#include "Host/SessionEvents.h"

namespace vellomira::SessionLifecycle {

QStringList notifications() {
    return {SessionNotification::willSleep,
            SessionNotification::screensDidSleep,
            SessionNotification::sessionDidResignActive,
            SessionNotification::didWake,
            SessionNotification::screensDidWake,
            SessionNotification::sessionDidBecomeActive};
}

std::optional<Action> action(const QString& notification) {
    if (notification == SessionNotification::willSleep ||
        notification == SessionNotification::screensDidSleep ||
        notification == SessionNotification::sessionDidResignActive) {
        return Action::suspend;
    }
    if (notification == SessionNotification::didWake ||
        notification == SessionNotification::screensDidWake ||
        notification == SessionNotification::sessionDidBecomeActive) {
        return Action::resume;
    }
    return std::nullopt;
}

bool suspendKeepsLevels(const QString& notification) {
    return notification == SessionNotification::willSleep ||
           notification == SessionNotification::screensDidSleep;
}

} // namespace vellomira::SessionLifecycle
