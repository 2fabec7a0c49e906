#pragma once

#include "Core/AccessibilityPermission.h"
#include "Core/FeatureController.h"
#include "Core/Preferences.h"
#include "Host/Scheduler.h"
#include "Host/SystemEnvironment.h"

#include <QObject>
#include <functional>
#include <optional>

namespace vellomira {

enum class SystemSettingsError {
    accessibilitySettingsUnavailable,
    loginUnavailable,
    loginChangeFailed,
};

// What the views and the application delegate see and change of the system: the Accessibility
// permission and the login item. Every refresh re-reads the permission and reconciles every
// feature against it, so features that need Accessibility start as soon as it is granted; a
// one-second watch notices a grant made while the program waits. Main thread only.
//
// Published values notify on every write, also when the value does not change.
class MacSystemSettings final : public QObject {
    Q_OBJECT

public:
    // Stores the collaborators and refreshes once, which reconciles every feature: enabled
    // features whose permission requirement is met start during construction.
    MacSystemSettings(Preferences& preferences, FeatureController& featureController,
                      SystemEnvironment& environment, Scheduler& scheduler);
    ~MacSystemSettings() override;

    AccessibilityPermission accessibility() const { return accessibility_; }
    LoginState loginState() const { return loginState_; }
    std::optional<SystemSettingsError> error() const { return error_; }
    bool isWatchingAccessibility() const { return isWatchingAccessibility_; }

    // Called on the main thread when the watch sees the grant, after the refresh it causes.
    std::function<void()> onAccessibilityGranted;

    void refresh();
    void requestAccessibility();
    // Starts the watch with a budget of `limit` checks, one per second, or renews the budget of
    // a watch already running. A limit of 0 or less ends any watch and schedules nothing.
    void watchForAccessibility(int limit);
    void stopWatchingAccessibility();
    void openAccessibilitySettings();
    void setStartAtLogin(bool on);
    void openLoginSettings();

    int watchChecksLeft() const { return watchChecksLeft_; }

Q_SIGNALS:
    void accessibilityChanged();
    void loginStateChanged();
    void errorChanged();
    void isWatchingAccessibilityChanged();

private:
    void checkAccessibility();
    void setAccessibility(AccessibilityPermission value);
    void setLoginState(LoginState value);
    void setError(std::optional<SystemSettingsError> value);
    void setWatching(bool value);

    Preferences& preferences_;
    FeatureController& featureController_;
    SystemEnvironment& environment_;
    Scheduler& scheduler_;

    AccessibilityPermission accessibility_ = AccessibilityPermission::notRequested;
    LoginState loginState_ = LoginState::unavailable;
    std::optional<SystemSettingsError> error_;
    bool isWatchingAccessibility_ = false;
    ScopedTimer watchTimer_;
    int watchChecksLeft_ = 0;
};

} // namespace vellomira
