#pragma once

#include "Host/UserDefaults.h"

#include <QString>
#include <optional>

namespace vellomira {

// The one way the framework and the features keep small values in the user defaults. It keeps
// no cache: every read asks the store and every write goes straight to it.
//
// Keys: "vellomira.onboarding.completed", "vellomira.accessibility.requested", and per feature
// "vellomira.features.<id>.enabled", "vellomira.features.<id>.<option>.enabled" and
// "vellomira.features.<id>.<key>", built by plain concatenation.
class Preferences {
public:
    explicit Preferences(UserDefaults& defaults) : defaults_(defaults) {}

    bool hasCompletedOnboarding() const;
    void setHasCompletedOnboarding(bool value);

    bool hasRequestedAccessibility() const;
    void setHasRequestedAccessibility(bool value);

    // Whether the feature is switched on; false when never set.
    bool isEnabled(const QString& featureID) const;
    void setEnabled(bool enabled, const QString& featureID);

    // An option of a feature; true when absent or when the stored value is not a Boolean.
    bool isOptionEnabled(const QString& option, const QString& featureID) const;
    void setOptionEnabled(bool enabled, const QString& option, const QString& featureID);

    // A text of a feature; none when absent or not text. Writing none removes the key.
    std::optional<QString> string(const QString& key, const QString& featureID) const;
    void setString(const std::optional<QString>& value, const QString& key,
                   const QString& featureID);

    static QString enabledKey(const QString& featureID);
    static QString optionKey(const QString& option, const QString& featureID);
    static QString stringKey(const QString& key, const QString& featureID);

private:
    UserDefaults& defaults_;
};

} // namespace vellomira
