#include "App/AppLaunchPolicy.h"

#include "Host/UserDefaults.h"

namespace vellomira {

bool AppLaunchPolicy::shouldOpenWindow(bool hasCompletedOnboarding, bool isLoginItem,
                                       const std::optional<QString>& currentBuild,
                                       UserDefaults& defaults) {
    const std::optional<QString> relaunchedFrom = defaults.stringValue(relaunchMarkerKey);
    // Removed on every launch, so a marker left by a relaunch that never happened affects one
    // launch at most.
    defaults.remove(relaunchMarkerKey);
    if (!hasCompletedOnboarding) {
        return true;
    }
    if (isLoginItem) {
        return false;
    }
    if (relaunchedFrom && currentBuild && *relaunchedFrom != *currentBuild) {
        return false;
    }
    return true;
}

void AppLaunchPolicy::noteRelaunch(const std::optional<QString>& currentBuild,
                                   UserDefaults& defaults) {
    if (currentBuild) {
        defaults.setString(relaunchMarkerKey, *currentBuild);
    } else {
        defaults.remove(relaunchMarkerKey);
    }
}

} // namespace vellomira
