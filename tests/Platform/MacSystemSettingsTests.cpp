#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/MemorySystemEnvironment.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Platform/MacSystemSettings.h"
#include "Support/CaseName.h"
#include "Support/RecordingFeature.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using test::RecordingFeature;

class MacSystemSettingsTest : public ::testing::Test {
protected:
    MacSystemSettingsTest() {
        preferences.setEnabled(true, QStringLiteral("needs-ax"));
        preferences.setEnabled(true, QStringLiteral("plain"));
    }

    std::unique_ptr<MacSystemSettings> make() {
        auto settings =
            std::make_unique<MacSystemSettings>(preferences, controller, environment, scheduler);
        settings->onAccessibilityGranted = [this] { ++grantedCalls; };
        return settings;
    }

    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::shared_ptr<RecordingFeature> needsAX =
        std::make_shared<RecordingFeature>(QStringLiteral("needs-ax"), true);
    std::shared_ptr<RecordingFeature> plain =
        std::make_shared<RecordingFeature>(QStringLiteral("plain"), false);
    FeatureController controller{FeatureRegistry({needsAX, plain}), preferences};
    MemorySystemEnvironment environment;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    int grantedCalls = 0;
};

TEST_F(MacSystemSettingsTest, ConstructionRefreshesAndStartsFeatures) {
    environment.trusted = true;
    environment.login = LoginState::enabled;
    const auto settings = make();
    EXPECT_EQ(settings->accessibility(), AccessibilityPermission::granted);
    EXPECT_EQ(settings->loginState(), LoginState::enabled);
    EXPECT_EQ(controller.state(QStringLiteral("needs-ax")), FeatureState::running);
    EXPECT_EQ(controller.state(QStringLiteral("plain")), FeatureState::running);
    EXPECT_FALSE(settings->error().has_value());
}

TEST_F(MacSystemSettingsTest, RequestingTurnsNotRequestedIntoDeniedUntilTrustArrives) {
    const auto settings = make();
    EXPECT_EQ(settings->accessibility(), AccessibilityPermission::notRequested);
    EXPECT_EQ(controller.state(QStringLiteral("needs-ax")), FeatureState::requiresAccessibility);
    EXPECT_EQ(controller.state(QStringLiteral("plain")), FeatureState::running);

    settings->requestAccessibility();
    EXPECT_EQ(environment.requestCount, 1);
    EXPECT_TRUE(preferences.hasRequestedAccessibility());
    EXPECT_EQ(settings->accessibility(), AccessibilityPermission::denied);

    environment.trusted = true;
    settings->refresh();
    EXPECT_EQ(settings->accessibility(), AccessibilityPermission::granted);
    EXPECT_EQ(controller.state(QStringLiteral("needs-ax")), FeatureState::running);
}

TEST_F(MacSystemSettingsTest, PublishedValuesNotifyOnEveryWrite) {
    const auto settings = make();
    int changes = 0;
    QObject::connect(settings.get(), &MacSystemSettings::accessibilityChanged, [&] { ++changes; });
    settings->refresh();
    settings->refresh();
    EXPECT_EQ(changes, 2);
}

TEST_F(MacSystemSettingsTest, WatchSeesTheGrantWithinASecond) {
    const auto settings = make();
    settings->watchForAccessibility(120);
    EXPECT_TRUE(settings->isWatchingAccessibility());
    scheduler.advance(4.0);
    EXPECT_EQ(settings->watchChecksLeft(), 116);
    EXPECT_EQ(needsAX->startCount, 0);

    environment.trusted = true;
    scheduler.advance(1.0);
    EXPECT_FALSE(settings->isWatchingAccessibility());
    EXPECT_EQ(settings->accessibility(), AccessibilityPermission::granted);
    EXPECT_EQ(needsAX->startCount, 1);
    EXPECT_EQ(grantedCalls, 1);
    EXPECT_EQ(scheduler.activeTimerCount(), 0);
    scheduler.advance(10.0);
    EXPECT_EQ(grantedCalls, 1);
}

TEST_F(MacSystemSettingsTest, WatchRunsOutSilentlyAfterItsBudget) {
    const auto settings = make();
    int accessibilityWrites = 0;
    QObject::connect(settings.get(), &MacSystemSettings::accessibilityChanged,
                     [&] { ++accessibilityWrites; });
    settings->watchForAccessibility(120);
    scheduler.advance(119.0);
    EXPECT_TRUE(settings->isWatchingAccessibility());
    scheduler.advance(1.0);
    EXPECT_FALSE(settings->isWatchingAccessibility());
    EXPECT_EQ(accessibilityWrites, 0); // no refresh
    EXPECT_EQ(grantedCalls, 0);
    EXPECT_EQ(scheduler.activeTimerCount(), 0);
}

TEST_F(MacSystemSettingsTest, RenewingAWatchKeepsOneTimerAndRestartsTheBudget) {
    const auto settings = make();
    settings->watchForAccessibility(120);
    scheduler.advance(100.0);
    settings->watchForAccessibility(120);
    EXPECT_EQ(scheduler.activeTimerCount(), 1);
    EXPECT_EQ(settings->watchChecksLeft(), 120);
    scheduler.advance(119.0);
    EXPECT_TRUE(settings->isWatchingAccessibility());
}

TEST_F(MacSystemSettingsTest, WatchWithoutABudgetSchedulesNothing) {
    const auto settings = make();
    for (const int limit : {0, -3}) {
        settings->watchForAccessibility(limit);
        EXPECT_FALSE(settings->isWatchingAccessibility());
        EXPECT_EQ(scheduler.activeTimerCount(), 0);
    }
}

TEST_F(MacSystemSettingsTest, TheWatchEndsWithItsOwner) {
    auto settings = make();
    settings->watchForAccessibility(10);
    settings.reset();
    environment.trusted = true;
    scheduler.advance(5.0);
    EXPECT_EQ(grantedCalls, 0);
    EXPECT_EQ(scheduler.activeTimerCount(), 0);
}

TEST_F(MacSystemSettingsTest, OpeningTheAccessibilitySettings) {
    const auto settings = make();
    environment.canOpenAccessibilitySettings = false;
    settings->openAccessibilitySettings();
    EXPECT_EQ(settings->error(), SystemSettingsError::accessibilitySettingsUnavailable);
    environment.canOpenAccessibilitySettings = true;
    settings->openAccessibilitySettings();
    EXPECT_EQ(settings->error(), std::nullopt);
}

struct LoginCase {
    const char* name;
    LoginState state;
    bool on;
    bool fails;
    int registers;
    int unregisters;
    LoginState after;
    std::optional<SystemSettingsError> error;
};

class StartAtLoginTest : public MacSystemSettingsTest,
                         public ::testing::WithParamInterface<LoginCase> {};

TEST_P(StartAtLoginTest, FollowsTheLoginTable) {
    const LoginCase& c = GetParam();
    const auto settings = make();
    environment.login = c.state;
    environment.loginChangesFail = c.fails;
    settings->setStartAtLogin(c.on);
    EXPECT_EQ(environment.registerCount, c.registers);
    EXPECT_EQ(environment.unregisterCount, c.unregisters);
    EXPECT_EQ(settings->loginState(), c.after);
    EXPECT_EQ(settings->error(), c.error);
}

using L = LoginState;
using E = SystemSettingsError;

INSTANTIATE_TEST_SUITE_P(
    Rows, StartAtLoginTest,
    ::testing::Values(
        LoginCase{"UnavailableOn", L::unavailable, true, false, 0, 0, L::unavailable,
                  E::loginUnavailable},
        LoginCase{"UnavailableOff", L::unavailable, false, false, 0, 0, L::unavailable,
                  E::loginUnavailable},
        LoginCase{"EnabledOn", L::enabled, true, false, 0, 0, L::enabled, std::nullopt},
        LoginCase{"ApprovalOn", L::requiresApproval, true, false, 0, 0, L::requiresApproval,
                  std::nullopt},
        LoginCase{"DisabledOn", L::disabled, true, false, 1, 0, L::enabled, std::nullopt},
        LoginCase{"NotFoundOn", L::notFound, true, false, 1, 0, L::enabled, std::nullopt},
        LoginCase{"DisabledOff", L::disabled, false, false, 0, 0, L::disabled, std::nullopt},
        LoginCase{"EnabledOff", L::enabled, false, false, 0, 1, L::disabled, std::nullopt},
        LoginCase{"ApprovalOff", L::requiresApproval, false, false, 0, 1, L::disabled,
                  std::nullopt},
        LoginCase{"NotFoundOff", L::notFound, false, false, 0, 1, L::disabled, std::nullopt},
        LoginCase{"RegisterFails", L::disabled, true, true, 1, 0, L::disabled,
                  E::loginChangeFailed},
        LoginCase{"UnregisterFails", L::enabled, false, true, 0, 1, L::enabled,
                  E::loginChangeFailed}),
    test::CaseName());

TEST_F(MacSystemSettingsTest, ANewOperationClearsTheLastError) {
    const auto settings = make();
    environment.login = LoginState::unavailable;
    settings->setStartAtLogin(true);
    ASSERT_TRUE(settings->error().has_value());
    settings->openLoginSettings();
    EXPECT_EQ(settings->error(), std::nullopt);
    EXPECT_EQ(environment.openLoginCount, 1);
}

TEST(LoginStateTest, MapsTheServiceStatus) {
    EXPECT_EQ(loginStateFromServiceStatus(0), LoginState::disabled);
    EXPECT_EQ(loginStateFromServiceStatus(1), LoginState::enabled);
    EXPECT_EQ(loginStateFromServiceStatus(2), LoginState::requiresApproval);
    EXPECT_EQ(loginStateFromServiceStatus(3), LoginState::notFound);
    EXPECT_EQ(loginStateFromServiceStatus(4), LoginState::unavailable);
    EXPECT_EQ(loginStateFromServiceStatus(-1), LoginState::unavailable);
}

} // namespace
} // namespace vellomira
