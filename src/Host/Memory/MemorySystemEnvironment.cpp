#include "Host/Memory/MemorySystemEnvironment.h"

namespace vellomira {

void MemorySystemEnvironment::registerLogin() {
    ++registerCount;
    if (loginChangesFail) {
        throw SystemEnvironmentError("login item could not be registered");
    }
    login = stateAfterRegister;
}

void MemorySystemEnvironment::unregisterLogin() {
    ++unregisterCount;
    if (loginChangesFail) {
        throw SystemEnvironmentError("login item could not be removed");
    }
    login = LoginState::disabled;
}

} // namespace vellomira
