#pragma once

#include "Host/SystemEnvironment.h"

namespace vellomira {

// A system environment whose answers the test sets, and which counts what was asked of it.
class MemorySystemEnvironment final : public SystemEnvironment {
public:
    bool isAccessibilityTrusted() const override { return trusted; }
    LoginState loginState() const override { return login; }
    void requestAccessibility() override { ++requestCount; }
    bool openAccessibilitySettings() override {
        ++openAccessibilityCount;
        return canOpenAccessibilitySettings;
    }
    void registerLogin() override;
    void unregisterLogin() override;
    void openLoginSettings() override { ++openLoginCount; }

    bool trusted = false;
    LoginState login = LoginState::disabled;
    bool canOpenAccessibilitySettings = true;
    // When set, register and unregister throw instead of changing `login`.
    bool loginChangesFail = false;
    // The state a successful registration leaves (enabled, or requiresApproval).
    LoginState stateAfterRegister = LoginState::enabled;

    int requestCount = 0;
    int openAccessibilityCount = 0;
    int registerCount = 0;
    int unregisterCount = 0;
    int openLoginCount = 0;
};

} // namespace vellomira
