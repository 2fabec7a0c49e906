#pragma once

#include <stdexcept>

namespace vellomira {

// State of the program's login item (the entry that starts it when the user logs in).
enum class LoginState {
    disabled,
    enabled,
    // Registered, waiting for the user's approval in the system's settings.
    requiresApproval,
    // An entry exists but does not start this copy of the program.
    notFound,
    // This copy cannot have a login item.
    unavailable,
};

// The platform's login-item service reports its status as a raw number: 0 not registered,
// 1 enabled, 2 requires approval, 3 not found; anything else means unavailable.
constexpr LoginState loginStateFromServiceStatus(long long status) {
    switch (status) {
    case 0:
        return LoginState::disabled;
    case 1:
        return LoginState::enabled;
    case 2:
        return LoginState::requiresApproval;
    case 3:
        return LoginState::notFound;
    default:
        return LoginState::unavailable;
    }
}

class SystemEnvironmentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The seam to the Accessibility permission, the login item and the system's settings panes.
class SystemEnvironment {
public:
    virtual ~SystemEnvironment() = default;

    // Whether the process may drive other applications' windows now.
    virtual bool isAccessibilityTrusted() const = 0;
    virtual LoginState loginState() const = 0;
    // Asks the system to show its permission prompt, if it has one.
    virtual void requestAccessibility() = 0;
    // Opens the Accessibility settings; false when that cannot be done.
    virtual bool openAccessibilitySettings() = 0;
    // Throw SystemEnvironmentError on failure.
    virtual void registerLogin() = 0;
    virtual void unregisterLogin() = 0;
    virtual void openLoginSettings() = 0;
};

} // namespace vellomira
