#pragma once

#include <QString>
#include <optional>

namespace vellomira {

class UserDefaults;

// Whether the main window opens at launch, and the marker an update relaunch leaves for it.
namespace AppLaunchPolicy {

// The user-defaults key of the build an update relaunch started from.
inline const QString relaunchMarkerKey = QStringLiteral("updateRelaunchFromBuild");

// Reads and always removes the relaunch marker, then: the window opens until onboarding is
// complete; after that not for a login-item launch, nor for the relaunch after an update to
// another build; otherwise it opens.
bool shouldOpenWindow(bool hasCompletedOnboarding, bool isLoginItem,
                      const std::optional<QString>& currentBuild, UserDefaults& defaults);

// Just before an update relaunches the program: records the build it relaunches from, or
// removes a stale marker when the build is unknown.
void noteRelaunch(const std::optional<QString>& currentBuild, UserDefaults& defaults);

} // namespace AppLaunchPolicy

} // namespace vellomira
