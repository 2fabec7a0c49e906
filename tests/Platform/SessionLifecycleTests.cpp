#include "Host/SessionEvents.h"
#include "Platform/SessionLifecycle.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using SessionLifecycle::Action;

TEST(SessionLifecycleTest, MapsTheSixNotificationsInOrder) {
    const QStringList names = SessionLifecycle::notifications();
    const std::vector<std::pair<QString, Action>> expected{
        {QStringLiteral("NSWorkspaceWillSleepNotification"), Action::suspend},
        {QStringLiteral("NSWorkspaceScreensDidSleepNotification"), Action::suspend},
        {QStringLiteral("NSWorkspaceSessionDidResignActiveNotification"), Action::suspend},
        {QStringLiteral("NSWorkspaceDidWakeNotification"), Action::resume},
        {QStringLiteral("NSWorkspaceScreensDidWakeNotification"), Action::resume},
        {QStringLiteral("NSWorkspaceSessionDidBecomeActiveNotification"), Action::resume},
    };
    ASSERT_EQ(names.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(names[static_cast<qsizetype>(i)], expected[i].first);
        EXPECT_EQ(SessionLifecycle::action(expected[i].first), expected[i].second);
    }
}

TEST(SessionLifecycleTest, OtherNamesHaveNoAction) {
    for (const char* name : {"", "NSWorkspaceDidActivateApplicationNotification",
                             "nsworkspacewillsleepnotification"}) {
        EXPECT_EQ(SessionLifecycle::action(QString::fromLatin1(name)), std::nullopt) << name;
    }
}

} // namespace
} // namespace vellomira
