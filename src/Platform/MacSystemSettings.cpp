#include "Platform/MacSystemSettings.h"

#include <QPointer>

namespace vellomira {

MacSystemSettings::MacSystemSettings(Preferences& preferences, FeatureController& featureController,
                                     SystemEnvironment& environment, Scheduler& scheduler)
    : preferences_(preferences), featureController_(featureController), environment_(environment),
      scheduler_(scheduler) {
    refresh();
}

MacSystemSettings::~MacSystemSettings() = default;

void MacSystemSettings::setAccessibility(AccessibilityPermission value) {
    accessibility_ = value;
    Q_EMIT accessibilityChanged();
}

void MacSystemSettings::setLoginState(LoginState value) {
    loginState_ = value;
    Q_EMIT loginStateChanged();
}

void MacSystemSettings::setError(std::optional<SystemSettingsError> value) {
    error_ = value;
    Q_EMIT errorChanged();
}

void MacSystemSettings::setWatching(bool value) {
    isWatchingAccessibility_ = value;
    Q_EMIT isWatchingAccessibilityChanged();
}

void MacSystemSettings::refresh() {
    const bool trusted = environment_.isAccessibilityTrusted();
    const bool requested = preferences_.hasRequestedAccessibility();
    setAccessibility(accessibilityPermission(trusted, requested));
    setLoginState(environment_.loginState());
    featureController_.reconcile(accessibility_);
}

void MacSystemSettings::requestAccessibility() {
    setError(std::nullopt);
    // Never set back: from now on an untrusted process reads as denied, not notRequested.
    preferences_.setHasRequestedAccessibility(true);
    environment_.requestAccessibility();
    refresh();
}

void MacSystemSettings::watchForAccessibility(int limit) {
    watchChecksLeft_ = limit;
    setWatching(limit > 0);
    if (!isWatchingAccessibility_) {
        // An exhausted budget ends the watch; so does asking for none.
        watchTimer_.cancel();
        return;
    }
    if (watchTimer_.isActive()) {
        return; // the running watch goes on with the new budget
    }
    QPointer<MacSystemSettings> self(this);
    watchTimer_ = ScopedTimer(scheduler_, scheduler_.scheduleRepeating(1.0, [self] {
        if (self) {
            self->checkAccessibility();
        }
    }));
}

void MacSystemSettings::checkAccessibility() {
    if (!isWatchingAccessibility_) {
        return;
    }
    if (environment_.isAccessibilityTrusted()) {
        stopWatchingAccessibility();
        refresh();
        if (onAccessibilityGranted) {
            onAccessibilityGranted();
        }
        return;
    }
    if (--watchChecksLeft_ <= 0) {
        // Running out ends silently: no refresh, no error.
        stopWatchingAccessibility();
    }
}

void MacSystemSettings::stopWatchingAccessibility() {
    watchTimer_.cancel();
    watchChecksLeft_ = 0;
    setWatching(false);
}

void MacSystemSettings::openAccessibilitySettings() {
    setError(environment_.openAccessibilitySettings()
                 ? std::nullopt
                 : std::optional(SystemSettingsError::accessibilitySettingsUnavailable));
}

void MacSystemSettings::setStartAtLogin(bool on) {
    setError(std::nullopt);
    const LoginState state = environment_.loginState();
    setLoginState(state);
    if (state == LoginState::unavailable) {
        setError(SystemSettingsError::loginUnavailable);
        return;
    }
    try {
        if (on) {
            // A registration waiting for the user's approval is not repeated.
            if (state == LoginState::enabled || state == LoginState::requiresApproval) {
                return;
            }
            environment_.registerLogin();
        } else {
            if (state == LoginState::disabled) {
                return;
            }
            environment_.unregisterLogin();
        }
    } catch (const SystemEnvironmentError&) {
        // The platform's reason is not shown; the re-read state tells what it did.
        setError(SystemSettingsError::loginChangeFailed);
    }
    setLoginState(environment_.loginState());
}

void MacSystemSettings::openLoginSettings() {
    setError(std::nullopt);
    environment_.openLoginSettings();
}

} // namespace vellomira
