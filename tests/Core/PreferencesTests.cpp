#include "Core/AccessibilityPermission.h"
#include "Core/Preferences.h"
#include "Host/Memory/MemoryUserDefaults.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

const QString keys = QStringLiteral("finder-keys");

TEST(PreferencesTest, FreshInstallationDefaults) {
    MemoryUserDefaults defaults;
    const Preferences preferences(defaults);
    EXPECT_FALSE(preferences.hasCompletedOnboarding());
    EXPECT_FALSE(preferences.hasRequestedAccessibility());
    EXPECT_FALSE(preferences.isEnabled(keys));
    EXPECT_TRUE(preferences.isOptionEnabled(QStringLiteral("f2"), keys));
    EXPECT_EQ(preferences.string(QStringLiteral("hotKey"), QStringLiteral("clipboard-history")),
              std::nullopt);
}

TEST(PreferencesTest, WritesTheDocumentedKeys) {
    MemoryUserDefaults defaults;
    Preferences preferences(defaults);
    preferences.setHasCompletedOnboarding(true);
    preferences.setHasRequestedAccessibility(true);
    preferences.setEnabled(true, keys);
    preferences.setOptionEnabled(false, QStringLiteral("f2"), keys);
    preferences.setString(QStringLiteral("9:6"), QStringLiteral("hotKey"),
                          QStringLiteral("clipboard-history"));

    const std::map<QString, QVariant> expected{
        {QStringLiteral("vellomira.onboarding.completed"), true},
        {QStringLiteral("vellomira.accessibility.requested"), true},
        {QStringLiteral("vellomira.features.finder-keys.enabled"), true},
        {QStringLiteral("vellomira.features.finder-keys.f2.enabled"), false},
        {QStringLiteral("vellomira.features.clipboard-history.hotKey"), QStringLiteral("9:6")},
    };
    EXPECT_EQ(defaults.values(), expected);
    EXPECT_TRUE(preferences.hasCompletedOnboarding());
    EXPECT_TRUE(preferences.isEnabled(keys));
}

TEST(PreferencesTest, OptionReadsTrueWhenAbsentOrNotABoolean) {
    MemoryUserDefaults defaults;
    Preferences preferences(defaults);
    const QString key = QStringLiteral("vellomira.features.finder-keys.f2.enabled");

    preferences.setOptionEnabled(false, QStringLiteral("f2"), keys);
    EXPECT_FALSE(preferences.isOptionEnabled(QStringLiteral("f2"), keys));
    defaults.remove(key);
    EXPECT_TRUE(preferences.isOptionEnabled(QStringLiteral("f2"), keys));
    defaults.setString(key, QStringLiteral("false"));
    EXPECT_TRUE(preferences.isOptionEnabled(QStringLiteral("f2"), keys));
    defaults.setRaw(key, 0);
    EXPECT_TRUE(preferences.isOptionEnabled(QStringLiteral("f2"), keys));
}

TEST(PreferencesTest, FlagsOfTheWrongTypeReadAsOff) {
    MemoryUserDefaults defaults;
    const Preferences preferences(defaults);
    defaults.setString(QStringLiteral("vellomira.features.finder-keys.enabled"),
                       QStringLiteral("true"));
    defaults.setRaw(QStringLiteral("vellomira.onboarding.completed"), 1);
    EXPECT_FALSE(preferences.isEnabled(keys));
    EXPECT_FALSE(preferences.hasCompletedOnboarding());
}

TEST(PreferencesTest, WritingNoTextRemovesTheKey) {
    MemoryUserDefaults defaults;
    Preferences preferences(defaults);
    const QString feature = QStringLiteral("app-volume");
    preferences.setString(QStringLiteral("x"), QStringLiteral("step"), feature);
    EXPECT_EQ(preferences.string(QStringLiteral("step"), feature), QStringLiteral("x"));
    preferences.setString(std::nullopt, QStringLiteral("step"), feature);
    EXPECT_EQ(preferences.string(QStringLiteral("step"), feature), std::nullopt);
    EXPECT_FALSE(defaults.contains(QStringLiteral("vellomira.features.app-volume.step")));

    defaults.setBool(QStringLiteral("vellomira.features.app-volume.step"), true);
    EXPECT_EQ(preferences.string(QStringLiteral("step"), feature), std::nullopt);
}

TEST(AccessibilityPermissionTest, CombinesTrustAndRequest) {
    EXPECT_EQ(accessibilityPermission(true, false), AccessibilityPermission::granted);
    EXPECT_EQ(accessibilityPermission(true, true), AccessibilityPermission::granted);
    EXPECT_EQ(accessibilityPermission(false, true), AccessibilityPermission::denied);
    EXPECT_EQ(accessibilityPermission(false, false), AccessibilityPermission::notRequested);
}

} // namespace
} // namespace vellomira
