#include "App/AppLaunchPolicy.h"
#include "App/AppVersion.h"
#include "App/BundleInfo.h"
#include "App/UpdateConfiguration.h"
#include "App/UpdateSettings.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

const QString marker = u"updateRelaunchFromBuild"_s;

struct LaunchCase {
    const char* name;
    bool onboarded;
    bool loginItem;
    std::optional<const char*> stored;
    std::optional<const char*> build;
    bool opens;
};

class LaunchPolicyTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchPolicyTest, DecidesAndAlwaysRemovesTheMarker) {
    const LaunchCase& c = GetParam();
    MemoryUserDefaults defaults;
    if (c.stored) {
        defaults.setString(marker, QString::fromUtf8(*c.stored));
    }
    const std::optional<QString> build =
        c.build ? std::optional(QString::fromUtf8(*c.build)) : std::nullopt;
    EXPECT_EQ(AppLaunchPolicy::shouldOpenWindow(c.onboarded, c.loginItem, build, defaults),
              c.opens);
    EXPECT_FALSE(defaults.contains(marker));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchPolicyTest,
    ::testing::Values(LaunchCase{"FirstLaunch", false, false, std::nullopt, "42", true},
                      LaunchCase{"FirstLaunchAsLoginItem", false, true, "41", "42", true},
                      LaunchCase{"LoginItem", true, true, std::nullopt, "42", false},
                      LaunchCase{"Ordinary", true, false, std::nullopt, "42", true},
                      LaunchCase{"MarkerWithoutBuild", true, false, "41", std::nullopt, true},
                      LaunchCase{"RelaunchSameBuild", true, false, "42", "42", true},
                      LaunchCase{"RelaunchAfterUpdate", true, false, "41", "42", false}),
    test::CaseName());

TEST(LaunchPolicyTest, ARelaunchMarkerAffectsOneLaunchOnly) {
    MemoryUserDefaults defaults;
    AppLaunchPolicy::noteRelaunch(u"41"_s, defaults);
    EXPECT_EQ(defaults.stringValue(marker), u"41"_s);
    EXPECT_FALSE(AppLaunchPolicy::shouldOpenWindow(true, false, u"42"_s, defaults));
    EXPECT_TRUE(AppLaunchPolicy::shouldOpenWindow(true, false, u"42"_s, defaults));
    // Without a build to record, a stale marker goes instead.
    defaults.setString(marker, u"40"_s);
    AppLaunchPolicy::noteRelaunch(std::nullopt, defaults);
    EXPECT_FALSE(defaults.contains(marker));
}

const char* const goodKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

struct FeedCase {
    const char* name;
    const char* feed;
    bool enabled;
};

class UpdateConfigurationTest : public ::testing::TestWithParam<FeedCase> {};

TEST_P(UpdateConfigurationTest, JudgesTheFeedAddress) {
    const QVariantMap info{{BundleInfo::feedURLKey, QString::fromUtf8(GetParam().feed)},
                           {BundleInfo::publicKeyKey, QString::fromLatin1(goodKey)}};
    EXPECT_EQ(UpdateConfiguration::isEnabled(u"app.vellomira"_s, info), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdateConfigurationTest,
    ::testing::Values(FeedCase{"Plain", "https://updates.vellomira.app/appcast.xml", true},
                      FeedCase{"SchemeInCapitals", "HTTPS://updates.vellomira.app/feed", true},
                      FeedCase{"HostInCapitals", "https://Updates.Vellomira.APP/feed", true},
                      FeedCase{"NoPath", "https://vellomira.app", true},
                      FeedCase{"Port1", "https://vellomira.app:1/feed", true},
                      FeedCase{"Port65535", "https://vellomira.app:65535/feed", true},
                      FeedCase{"Port0", "https://vellomira.app:0/feed", false},
                      FeedCase{"Port65536", "https://vellomira.app:65536/feed", false},
                      // 2^64 + 443: read as 443 by a parser that wraps round.
                      FeedCase{"PortPastSixtyFourBits",
                               "https://vellomira.app:18446744073709552059/feed", false},
                      FeedCase{"NonAsciiHost", "https://actualización.vellomira.app/feed", false},
                      FeedCase{"NonAsciiPath", "https://vellomira.app/señal", false},
                      FeedCase{"PercentEncodedPath", "https://vellomira.app/se%C3%B1al", true},
                      FeedCase{"PlainHttp", "http://vellomira.app/feed", false},
                      FeedCase{"Space", "https://vellomira.app/a feed", false},
                      FeedCase{"Tab", "https://vellomira.app/\tfeed", false},
                      FeedCase{"LineBreak", "https://vellomira.app/feed\n", false},
                      FeedCase{"Backslash", "https://vellomira.app\\feed", false},
                      FeedCase{"UserName", "https://ana@vellomira.app/feed", false},
                      FeedCase{"EmptyUser", "https://@vellomira.app/feed", false},
                      FeedCase{"Query", "https://vellomira.app/feed?x=1", false},
                      FeedCase{"EmptyQuery", "https://vellomira.app/feed?", false},
                      FeedCase{"Fragment", "https://vellomira.app/feed#top", false},
                      FeedCase{"OneLabel", "https://updates/feed", false},
                      FeedCase{"Digits", "https://192.168.1.10/feed", false},
                      FeedCase{"SingleLetterTop", "https://vellomira.a/feed", false},
                      FeedCase{"TrailingDot", "https://vellomira.app./feed", false},
                      FeedCase{"Local", "https://mac.local/feed", false},
                      FeedCase{"Localhost", "https://feed.localhost/feed", false},
                      FeedCase{"Internal", "https://updates.internal/feed", false},
                      FeedCase{"Invalid", "https://updates.invalid/feed", false},
                      FeedCase{"Test", "https://updates.test/feed", false},
                      FeedCase{"HyphenAtLabelEnd", "https://updates-.vellomira.app/feed", false},
                      FeedCase{"NotAURL", "https://", false}),
    test::CaseName());

TEST(UpdateConfigurationTest, NeedsTheOwnIdentifierAndACanonical32ByteKey) {
    const QString feed = u"https://updates.vellomira.app/appcast.xml"_s;
    const auto info = [&](const QVariant& key) {
        return QVariantMap{{BundleInfo::feedURLKey, feed}, {BundleInfo::publicKeyKey, key}};
    };
    const QString key = QString::fromLatin1(goodKey);
    EXPECT_TRUE(UpdateConfiguration::isEnabled(u"app.vellomira"_s, info(key)));
    EXPECT_FALSE(UpdateConfiguration::isEnabled(u"app.vellomira.dev"_s, info(key)));
    EXPECT_FALSE(UpdateConfiguration::isEnabled(std::nullopt, info(key)));
    EXPECT_FALSE(UpdateConfiguration::isEnabled(u"app.vellomira"_s, info(key + u"\n"_s)));
    // 31 and 33 bytes.
    EXPECT_FALSE(UpdateConfiguration::isEnabled(
        u"app.vellomira"_s, info(QString::fromLatin1(QByteArray(31, 'a').toBase64()))));
    EXPECT_FALSE(UpdateConfiguration::isEnabled(
        u"app.vellomira"_s, info(QString::fromLatin1(QByteArray(33, 'a').toBase64()))));
    // Decodes to the same 32 bytes, but its last character carries extra bits.
    QString loose = key;
    loose[42] = QLatin1Char('9');
    EXPECT_FALSE(UpdateConfiguration::isEnabled(u"app.vellomira"_s, info(loose)));
    EXPECT_FALSE(UpdateConfiguration::isEnabled(u"app.vellomira"_s, info(QVariant(42))));
    EXPECT_FALSE(
        UpdateConfiguration::isEnabled(u"app.vellomira"_s, {{BundleInfo::publicKeyKey, key}}));
}

class FakeUpdater final : public Updater {
public:
    bool automaticallyChecksForUpdates() const override { return flag; }
    void setAutomaticallyChecksForUpdates(bool on) override {
        flag = on;
        if (observer) {
            observer();
        }
    }
    void checkForUpdates() override { ++checks; }
    void observeAutomaticChecks(std::function<void()> changed) override {
        observer = std::move(changed);
    }
    bool flag = false;
    int checks = 0;
    std::function<void()> observer;
};

TEST(UpdateSettingsTest, FollowsTheUpdaterOrStaysOffWithoutOne) {
    UpdateSettings none;
    EXPECT_FALSE(none.automaticallyChecksForUpdates());
    none.setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(none.automaticallyChecksForUpdates());

    auto updater = std::make_shared<FakeUpdater>();
    UpdateSettings settings(updater);
    int changes = 0;
    QObject::connect(&settings, &UpdateSettings::changed, [&] { ++changes; });
    settings.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(updater->flag);
    // A change made in the updater's own interface reaches the page too.
    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(settings.automaticallyChecksForUpdates());
    EXPECT_EQ(changes, 2);
}

struct VersionCase {
    const char* name;
    std::optional<const char*> identifier;
    QVariant shortVersion;
    QVariant build;
    const char* description;
    const char* settings;
};

class AppVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(AppVersionTest, DescribesTheVersion) {
    const VersionCase& c = GetParam();
    QVariantMap info;
    if (c.shortVersion.isValid()) {
        info.insert(BundleInfo::shortVersionKey, c.shortVersion);
    }
    if (c.build.isValid()) {
        info.insert(BundleInfo::versionKey, c.build);
    }
    const std::optional<QString> identifier =
        c.identifier ? std::optional(QString::fromUtf8(*c.identifier)) : std::nullopt;
    EXPECT_EQ(AppVersion::description(info), QString::fromUtf8(c.description));
    EXPECT_EQ(AppVersion::settingsDescription(identifier, info), QString::fromUtf8(c.settings));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AppVersionTest,
    ::testing::Values(
        VersionCase{"Both", "app.vellomira", u"1.4"_s, u"27"_s, "1.4 (27)", "Versión 1.4 (27)"},
        VersionCase{"NoBuild", "app.vellomira", u"1.4"_s, QVariant(), "1.4", "Versión 1.4"},
        VersionCase{"EmptyBuild", "app.vellomira", u"1.4"_s, u""_s, "1.4", "Versión 1.4"},
        VersionCase{"NoShortVersion", "app.vellomira", QVariant(), u"27"_s, "",
                    "Versión no disponible"},
        VersionCase{"ShortVersionNotText", "app.vellomira", QVariant(14), u"27"_s, "",
                    "Versión no disponible"},
        VersionCase{"OtherIdentifier", "app.vellomira.dev", u"1.4"_s, u"27"_s, "1.4 (27)",
                    "Versión de desarrollo local"},
        VersionCase{"NoIdentifier", std::nullopt, u"2.0"_s, u"5"_s, "2.0 (5)",
                    "Versión de desarrollo local"}),
    test::CaseName());

} // namespace
} // namespace vellomira
