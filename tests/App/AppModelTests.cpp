#include "App/AppModelFixture.h"
#include "App/BuiltInFeatures.h"
#include "App/MemoryProgramHosts.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

using test::AppModelFixture;
using Page = AppModel::Page;
using S = FeatureState;

TEST(AppModelTest, BuildingStartsTheSwitchedOnFeaturesAndPublishesEveryState) {
    AppModelFixture f;
    f.addAll();
    f.defaults.setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
    f.defaults.setBool(u"vellomira.features.finder-cut.enabled"_s, true);
    AppModel& model = f.make();

    const QList<std::pair<QString, S>> expected{{u"right-click-focus"_s, S::disabled},
                                                {u"finder-cut"_s, S::requiresAccessibility},
                                                {u"finder-keys"_s, S::disabled},
                                                {u"clipboard-history"_s, S::running},
                                                {u"app-volume"_s, S::disabled}};
    EXPECT_EQ(model.featureStates(), expected);
    EXPECT_EQ(model.welcomeStep(), AppModel::WelcomeStep::welcome);
    EXPECT_EQ(model.page(), Page::features());
    EXPECT_EQ(model.catalog().size(), 5);
}

TEST(AppModelTest, AFailureReportedDuringTheFirstReconcileWaitsForTheModel) {
    AppModelFixture f;
    auto cut = f.add("finder-cut");
    std::function<void(const QUuid&)> report;
    f.onWiring = [&](const FeatureWiring& wiring) {
        report = wiring.failureCallback(u"finder-cut"_s);
    };
    // The feature loses its service inside its start, while the model is still being built.
    cut->duringStart = [&](const QUuid& run) { report(run); };
    f.defaults.setBool(u"vellomira.features.finder-cut.enabled"_s, true);
    f.environment.trusted = true;
    AppModel& model = f.make();
    EXPECT_EQ(model.featureState(u"finder-cut"_s), S::failed);
    EXPECT_EQ(cut->stopCount, 1);
    EXPECT_FALSE(model.featureChangeFailed());
}

TEST(AppModelTest, ReportsAfterBuildingGoStraightToTheController) {
    AppModelFixture f;
    auto cut = f.add("finder-cut");
    std::function<void(const QUuid&)> report;
    std::function<void(const QUuid&)> unknown;
    f.onWiring = [&](const FeatureWiring& wiring) {
        report = wiring.failureCallback(u"finder-cut"_s);
        unknown = wiring.failureCallback(u"no-such-feature"_s);
    };
    f.defaults.setBool(u"vellomira.features.finder-cut.enabled"_s, true);
    f.environment.trusted = true;
    AppModel& model = f.make();
    ASSERT_EQ(model.featureState(u"finder-cut"_s), S::running);

    report(cut->runIDs.last());
    EXPECT_EQ(model.featureState(u"finder-cut"_s), S::failed);
    unknown(QUuid::createUuid());
    EXPECT_TRUE(model.featureChangeFailed());
}

TEST(AppModelTest, TheLastFinderCutActivitySentWhileBuildingWins) {
    AppModelFixture f;
    f.add("finder-cut");
    f.onWiring = [](const FeatureWiring& wiring) {
        wiring.reportFinderCutActivity(FinderCutActivity::preparing);
        wiring.reportFinderCutActivity(FinderCutActivity::ready);
    };
    AppModel& model = f.make();
    EXPECT_EQ(model.finderCutActivity(), FinderCutActivity::ready);
}

TEST(AppModelTest, CatalogKeepsOnlyRegisteredFeaturesInCatalogOrder) {
    AppModelFixture f;
    f.add("app-volume");
    f.add("finder-keys");
    f.add("unlisted");
    AppModel& model = f.make();
    ASSERT_EQ(model.catalog().size(), 2);
    EXPECT_EQ(model.catalog()[0].id, u"finder-keys"_s);
    EXPECT_EQ(model.catalog()[1].id, u"app-volume"_s);
    // Registered without a row: reconciled, not shown.
    EXPECT_EQ(model.featureState(u"unlisted"_s), S::disabled);
}

TEST(AppModelTest, PagesTitlesAndCategories) {
    AppModelFixture f;
    f.addAll();
    AppModel& model = f.make();

    QStringList categoryIDs;
    for (const FeatureCategory& category : model.categories()) {
        categoryIDs.append(category.id);
    }
    EXPECT_EQ(categoryIDs, (QStringList{u"windows"_s, u"files"_s, u"clipboard"_s, u"sound"_s}));

    struct Case {
        Page page;
        QString title;
        QStringList rows;
    };
    const QList<Case> cases{
        {Page::features(),
         u"Mis vellomiras"_s,
         {u"right-click-focus"_s, u"finder-cut"_s, u"finder-keys"_s, u"clipboard-history"_s,
          u"app-volume"_s}},
        {Page::category(u"files"_s), u"Archivos"_s, {u"finder-cut"_s, u"finder-keys"_s}},
        {Page::category(u"sound"_s), u"Sonido"_s, {u"app-volume"_s}},
        {Page::category(u"nowhere"_s), u"Mis vellomiras"_s, {}},
        {Page::settings(), u"Ajustes"_s, {}},
    };
    for (const Case& c : cases) {
        model.setPage(c.page);
        EXPECT_EQ(model.pageTitle(), c.title);
        QStringList rows;
        for (const FeaturePresentation& row : model.visibleFeatures()) {
            rows.append(row.id);
        }
        EXPECT_EQ(rows, c.rows) << c.title.toStdString();
    }
}

TEST(AppModelDeathTest, ARepeatedCatalogIDStopsTheProgramEvenWhenUnregistered) {
    AppModelFixture f;
    f.catalog.append(f.catalog.first());
    f.catalog.append(f.catalog.first());
    f.catalog[5].id = u"twice"_s;
    f.catalog[6].id = u"twice"_s;
    EXPECT_DEATH(f.make(), "catalog");
}

TEST(AppModelDeathTest, ARepeatedFeatureIDStopsTheProgram) {
    AppModelFixture f;
    f.add("finder-cut");
    f.add("finder-cut");
    EXPECT_DEATH(f.make(), "feature list");
}

TEST(AppModelTest, SwitchingRefreshesThePermissionFirst) {
    AppModelFixture f;
    f.add("finder-cut", true);
    AppModel& model = f.make();

    model.setFeatureEnabled(true, u"finder-cut"_s);
    EXPECT_EQ(model.featureState(u"finder-cut"_s), S::requiresAccessibility);

    // Granted since the last refresh: the switch itself sees it.
    f.environment.trusted = true;
    model.setFeatureEnabled(true, u"finder-cut"_s);
    EXPECT_EQ(model.featureState(u"finder-cut"_s), S::running);

    model.setFeatureEnabled(true, u"no-such-feature"_s);
    EXPECT_TRUE(model.featureChangeFailed());
    EXPECT_FALSE(f.defaults.contains(u"vellomira.features.no-such-feature.enabled"_s));
    model.setFeatureEnabled(false, u"finder-cut"_s);
    EXPECT_FALSE(model.featureChangeFailed());
}

TEST(AppModelTest, AFeatureThatCannotRunHereSaysWhyAndDoesNotStart) {
    AppModelFixture f;
    auto mixer = std::make_shared<test::UnavailableFeature>(u"app-volume"_s,
                                                            u"Necesita macOS 14.2 o posterior."_s);
    f.features.push_back(mixer);
    f.add("clipboard-history");
    f.defaults.setBool(u"vellomira.features.app-volume.enabled"_s, true);
    AppModel& model = f.make();
    EXPECT_EQ(model.unavailableReason(u"app-volume"_s), u"Necesita macOS 14.2 o posterior."_s);
    EXPECT_EQ(model.unavailableReason(u"clipboard-history"_s), std::nullopt);
    EXPECT_EQ(model.unavailableReason(u"no-such-feature"_s), std::nullopt);
    // Switched on earlier, yet neither started nor shown as failed.
    EXPECT_EQ(model.featureState(u"app-volume"_s), S::disabled);
    EXPECT_EQ(mixer->startCount, 0);
}

TEST(AppModelTest, FinderKeysAreReadAtStartAndHandedOnAtEveryChange) {
    AppModelFixture f;
    f.add("finder-keys", true);
    AppModel& model = f.make();
    const QSet<FinderKey> all{FinderKey::enter, FinderKey::f2, FinderKey::delete_};
    EXPECT_EQ(model.finderKeys(), all);
    EXPECT_EQ(f.keysHandedToFeature, all);

    model.setKeyEnabled(false, FinderKey::f2);
    const QSet<FinderKey> withoutF2{FinderKey::enter, FinderKey::delete_};
    EXPECT_EQ(f.defaults.boolValue(u"vellomira.features.finder-keys.f2.enabled"_s), false);
    EXPECT_FALSE(f.defaults.contains(u"vellomira.features.finder-keys.enter.enabled"_s));
    EXPECT_EQ(model.finderKeys(), withoutF2);
    EXPECT_EQ(f.keysHandedToFeature, withoutF2);

    AppModelFixture again;
    again.defaults.setBool(u"vellomira.features.finder-keys.f2.enabled"_s, false);
    again.add("finder-keys", true);
    EXPECT_EQ(again.make().finderKeys(), withoutF2);
}

TEST(AppModelTest, APermissionCheckLastsUntilThePermissionChanges) {
    AppModelFixture f;
    f.add("finder-cut", true);
    AppModel& model = f.make();
    f.environment.login = LoginState::disabled;
    f.clock.advance(30);
    model.systemSettings().requestAccessibility();
    model.checkPermission();
    ASSERT_TRUE(model.permissionCheck());
    EXPECT_EQ(model.permissionCheck()->permission, AccessibilityPermission::denied);
    EXPECT_EQ(model.permissionCheck()->checkedAt, f.clock.now());

    model.publishFeatureStates();
    EXPECT_TRUE(model.permissionCheck());
    f.environment.trusted = true;
    model.systemSettings().refresh();
    model.publishFeatureStates();
    EXPECT_FALSE(model.permissionCheck());
}

TEST(AppModelTest, GrantingAccessibilityAsksOpensWatchesAndNoticesTheGrant) {
    AppModelFixture f;
    f.add("finder-cut", true);
    f.defaults.setBool(u"vellomira.features.finder-cut.enabled"_s, true);
    AppModel& model = f.make();
    model.grantAccessibility();
    EXPECT_EQ(f.environment.requestCount, 1);
    EXPECT_EQ(f.environment.openAccessibilityCount, 1);
    EXPECT_TRUE(model.systemSettings().isWatchingAccessibility());
    EXPECT_EQ(model.systemSettings().watchChecksLeft(), 120);

    f.environment.trusted = true;
    f.scheduler.advance(1.0);
    EXPECT_EQ(model.featureState(u"finder-cut"_s), S::running);
    ASSERT_TRUE(model.permissionCheck());
    EXPECT_EQ(model.permissionCheck()->permission, AccessibilityPermission::granted);

    // Already granted: the program does not ask again, it only opens the settings.
    model.grantAccessibility();
    EXPECT_EQ(f.environment.requestCount, 1);
    EXPECT_EQ(f.environment.openAccessibilityCount, 2);
}

// The clipboard history over the in-memory host, built the way the program builds it.
struct ClipboardAppModel {
    test::MemoryProgramHosts desktop;
    test::MemoryClipboardHost& host = desktop.clipboard;
    AppModelFixture f;
    AppModel& model;

    ClipboardAppModel() : model(make()) {}

    AppModel& make() {
        f.defaults.setBool(u"vellomira.onboarding.completed"_s, true);
        f.model = std::make_unique<AppModel>(f.defaults, BuiltInFeatures::builder(desktop.hosts()),
                                             f.environment, *host.scheduler, *host.clock,
                                             FeatureCatalog::entries());
        return *f.model;
    }

    void copyText(const char* text) {
        host.pasteboard->copy({{{u"public.utf8-plain-text"_s, QByteArray(text)}}});
        host.advance(0.5);
    }
};

TEST(AppModelTest, ChangesThatCouldNotBeSavedWhenSwitchedOffAreShownAndTriedAgainAtQuit) {
    ClipboardAppModel app;
    const QString id = u"clipboard-history"_s;
    app.model.setFeatureEnabled(true, id);
    ASSERT_EQ(app.model.featureState(id), S::running);
    app.host.advance(1.0);
    app.copyText("sin guardar");
    app.host.files->failUnder(test::MemoryClipboardHost::root + u"/index.json"_s);

    app.model.setFeatureEnabled(false, id);
    EXPECT_EQ(app.model.featureState(id), S::disabled);
    EXPECT_TRUE(app.model.unsavedFeatures().contains(id));

    // Quitting: everything stops, the save is tried again, and still fails.
    app.model.controller().stopAll();
    EXPECT_EQ(app.model.saveUnsavedChanges(), QStringList{u"Historial del portapapeles"_s});
    EXPECT_TRUE(app.model.unsavedFeatures().contains(id));

    app.host.files->stopFailing();
    EXPECT_TRUE(app.model.saveUnsavedChanges().isEmpty());
    EXPECT_TRUE(app.model.unsavedFeatures().isEmpty());
    const auto index = app.host.files->read(test::MemoryClipboardHost::root + u"/index.json"_s);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->contains("sin guardar"));
}

} // namespace
} // namespace vellomira
