#pragma once

#include <functional>

namespace vellomira {

// A software updater the program could carry: its automatic-check flag and its manual check.
// Builds of this program get their updates from the package manager and carry none; the
// settings page and the status menu behave as for a build without an update configuration.
class Updater {
public:
    virtual ~Updater() = default;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void checkForUpdates() = 0;
    // Called with each later change of the automatic-check flag, whoever made it.
    virtual void observeAutomaticChecks(std::function<void()> changed) = 0;
};

} // namespace vellomira
