#include "Features/AppVolume/AlertVolume.h"
#include "Features/AppVolume/AppVolumeAvailability.h"
#include "Features/AppVolume/AppVolumeFailure.h"
#include "Features/AppVolume/AppVolumePermission.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using State = AppVolumePermission::State;

const QString a = QStringLiteral("com.example.a");
const QString b = QStringLiteral("com.example.b");

AppVolumePermission denied(bool seen) {
    AppVolumePermission permission(seen);
    permission.deny();
    return permission;
}

AppVolumePermission explaining(const QString& app) {
    AppVolumePermission permission(false);
    permission.levelChanged(app);
    return permission;
}

TEST(AppVolumePermissionTest, StateTable) {
    const struct {
        const char* name;
        AppVolumePermission before;
        std::function<void(AppVolumePermission&)> operation;
        State after;
    } cases[] = {
        {"ready, change, unseen", AppVolumePermission(false), [](auto& p) { p.levelChanged(a); },
         State::explaining(a)},
        {"ready, change, seen", AppVolumePermission(true), [](auto& p) { p.levelChanged(a); },
         State::ready()},
        {"denied, change, unseen", denied(false), [](auto& p) { p.levelChanged(b); },
         State::explaining(b)},
        {"denied, change, seen", denied(true), [](auto& p) { p.levelChanged(a); }, State::ready()},
        {"explaining, change of another", explaining(a), [](auto& p) { p.levelChanged(b); },
         State::explaining(a)},
        {"denied, retry", denied(true), [](auto& p) { p.retry(); }, State::ready()},
        {"explaining, retry", explaining(a), [](auto& p) { p.retry(); }, State::explaining(a)},
        {"explaining, deny", explaining(a), [](auto& p) { p.deny(); }, State::denied()},
        {"denied, accept", denied(false), [](auto& p) { p.accept(); }, State::ready()},
    };
    for (const auto& c : cases) {
        AppVolumePermission permission = c.before;
        c.operation(permission);
        EXPECT_EQ(permission.state(), c.after) << c.name;
    }
}

TEST(AppVolumePermissionTest, DeclineReturnsTheExplainedApplicationOnce) {
    AppVolumePermission permission = explaining(a);
    EXPECT_EQ(permission.decline(), a);
    EXPECT_EQ(permission.state(), State::ready());
    EXPECT_FALSE(permission.hasSeenExplanation());
    EXPECT_EQ(permission.decline(), std::nullopt);
    // Not seen yet, so the next change explains again.
    permission.levelChanged(b);
    EXPECT_EQ(permission.state(), State::explaining(b));

    AppVolumePermission refused = denied(false);
    EXPECT_EQ(refused.decline(), std::nullopt);
    EXPECT_EQ(refused.state(), State::denied());
}

TEST(AppVolumePermissionTest, AcceptingEndsExplanationsForGood) {
    AppVolumePermission permission = explaining(a);
    permission.accept();
    EXPECT_TRUE(permission.hasSeenExplanation());
    permission.levelChanged(b);
    permission.levelChanged(a);
    EXPECT_EQ(permission.state(), State::ready());
}

TEST(AppVolumePermissionTest, SilentTapMeansMissingPermissionUntilAudioWasHeard) {
    AppVolumePermission permission(true);
    EXPECT_FALSE(permission.tapChecked(false, false));
    EXPECT_TRUE(permission.tapChecked(false, true));
    EXPECT_FALSE(permission.tapChecked(true, true));
    EXPECT_TRUE(permission.audioConfirmed());
    EXPECT_FALSE(permission.tapChecked(false, true));
    EXPECT_EQ(permission.state(), State::ready());
}

TEST(AppVolumeAvailabilityTest, NeedsFourteenPointTwo) {
    const struct {
        QVersionNumber version;
        bool available;
    } cases[] = {
        {{14, 2, 0}, true},  {{14, 3}, true},  {{15, 0}, true},
        {{14, 1, 2}, false}, {{13, 6}, false}, {{14}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVolumeAvailability::isAvailable(c.version), c.available)
            << c.version.toString().toStdString();
    }
}

TEST(AppVolumeTextsTest, FailureMessageAndAlertVolume) {
    EXPECT_EQ(AppVolumeFailure::message(QStringLiteral("Música")),
              QStringLiteral("No se pudo ajustar Música. Inténtalo de nuevo."));
    for (const auto& [given, expected] : {std::pair{-5, 0}, {55, 55}, {180, 100}}) {
        EXPECT_EQ(AlertVolume::system(given), expected);
        EXPECT_EQ(AlertVolume::percent(given), expected);
    }
}

} // namespace
} // namespace vellomira
