#include "Core/Preferences.h"

namespace vellomira {

namespace {

const QString onboardingKey = QStringLiteral("vellomira.onboarding.completed");
const QString accessibilityKey = QStringLiteral("vellomira.accessibility.requested");

QString featurePrefix(const QString& featureID) {
    return QStringLiteral("vellomira.features.") + featureID;
}

} // namespace

QString Preferences::enabledKey(const QString& featureID) {
    return featurePrefix(featureID) + QStringLiteral(".enabled");
}

QString Preferences::optionKey(const QString& option, const QString& featureID) {
    return featurePrefix(featureID) + QLatin1Char('.') + option + QStringLiteral(".enabled");
}

QString Preferences::stringKey(const QString& key, const QString& featureID) {
    return featurePrefix(featureID) + QLatin1Char('.') + key;
}

bool Preferences::hasCompletedOnboarding() const {
    return defaults_.boolValue(onboardingKey).value_or(false);
}

void Preferences::setHasCompletedOnboarding(bool value) {
    defaults_.setBool(onboardingKey, value);
}

bool Preferences::hasRequestedAccessibility() const {
    return defaults_.boolValue(accessibilityKey).value_or(false);
}

void Preferences::setHasRequestedAccessibility(bool value) {
    defaults_.setBool(accessibilityKey, value);
}

bool Preferences::isEnabled(const QString& featureID) const {
    return defaults_.boolValue(enabledKey(featureID)).value_or(false);
}

void Preferences::setEnabled(bool enabled, const QString& featureID) {
    defaults_.setBool(enabledKey(featureID), enabled);
}

bool Preferences::isOptionEnabled(const QString& option, const QString& featureID) const {
    return defaults_.boolValue(optionKey(option, featureID)).value_or(true);
}

void Preferences::setOptionEnabled(bool enabled, const QString& option, const QString& featureID) {
    defaults_.setBool(optionKey(option, featureID), enabled);
}

std::optional<QString> Preferences::string(const QString& key, const QString& featureID) const {
    return defaults_.stringValue(stringKey(key, featureID));
}

void Preferences::setString(const std::optional<QString>& value, const QString& key,
                            const QString& featureID) {
    if (value) {
        defaults_.setString(stringKey(key, featureID), *value);
    } else {
        defaults_.remove(stringKey(key, featureID));
    }
}

} // namespace vellomira
