#include "App/AppModelFixture.h"
#include "App/FeatureCatalog.h"
#include "App/FeaturesPageModel.h"
#include "App/MainWindowModel.h"
#include "App/SettingsPageModel.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

using test::AppModelFixture;
using Page = AppModel::Page;
using S = FeatureState;
using Button = FeaturesPageModel::StateButton;

TEST(FeaturesPageModelTest, StateLineForEveryState) {
    struct Case {
        std::optional<S> state;
        const char* text;
        Button button;
        const char* buttonTitle;
    };
    for (const Case& c :
         {Case{std::nullopt, "Desactivado", Button::none, ""},
          Case{S::disabled, "Desactivado", Button::none, ""},
          // Nothing can be granted on Linux: no button that could only fail.
          Case{S::requiresAccessibility, "No disponible en esta sesión", Button::none, ""},
          Case{S::running, "Activo", Button::none, ""},
          Case{S::failed, "No se pudo activar", Button::retry, "Volver a intentar"}}) {
        const FeaturesPageModel::StateLine line = FeaturesPageModel::stateLine(c.state);
        EXPECT_EQ(line.text, QString::fromUtf8(c.text));
        EXPECT_EQ(line.button, c.button);
        EXPECT_EQ(line.buttonTitle, QString::fromUtf8(c.buttonTitle));
    }
}

TEST(FeaturesPageModelTest, OptionBlocksAndFinderLines) {
    using Block = FeaturesPageModel::OptionBlock;
    EXPECT_EQ(FeaturesPageModel::optionBlock(u"finder-cut"_s), Block::finderCut);
    EXPECT_EQ(FeaturesPageModel::optionBlock(u"finder-keys"_s), Block::finderKeys);
    EXPECT_EQ(FeaturesPageModel::optionBlock(u"clipboard-history"_s), Block::clipboardHistory);
    EXPECT_EQ(FeaturesPageModel::optionBlock(u"app-volume"_s), Block::appVolume);
    EXPECT_EQ(FeaturesPageModel::optionBlock(u"right-click-focus"_s), Block::none);

    EXPECT_FALSE(FeaturesPageModel::finderCutLine(FinderCutActivity::idle));
    EXPECT_EQ(FeaturesPageModel::finderCutLine(FinderCutActivity::preparing),
              (FeaturesPageModel::FinderCutLine{u"Preparando movimiento…"_s, u"clock"_s}));
    EXPECT_EQ(FeaturesPageModel::finderCutLine(FinderCutActivity::ready),
              (FeaturesPageModel::FinderCutLine{u"Movimiento preparado"_s, u"checkmark.circle"_s}));
    QStringList labels;
    for (const FinderKey key : allFinderKeys) {
        labels.append(FeaturesPageModel::finderKeyLabel(key));
    }
    EXPECT_EQ(labels,
              (QStringList{u"Enter abre"_s, u"F2 renombra"_s, u"Supr manda a la Papelera"_s}));
}

TEST(FeaturesPageModelTest, TheBannerCountsOnlyTheSelectedPage) {
    AppModelFixture f;
    f.addAll();
    f.defaults.setBool(u"vellomira.features.finder-cut.enabled"_s, true);
    AppModel& model = f.make();
    FeaturesPageModel page(model);
    EXPECT_TRUE(page.showsBanner());
    EXPECT_EQ(FeaturesPageModel::bannerText(),
              u"Hay utilidades activadas que no funcionan en esta sesión: necesitan una sesión X11 "
              u"para manejar otras ventanas."_s);

    model.setPage(Page::category(u"sound"_s));
    EXPECT_FALSE(page.showsBanner());

    model.setPage(Page::category(u"files"_s));
    page.pressStateButton(u"finder-cut"_s);
    EXPECT_EQ(f.environment.requestCount, 0);

    f.environment.trusted = true;
    model.checkPermission();
    EXPECT_FALSE(page.showsBanner());
    EXPECT_EQ(page.rows()[0].stateLine.text, u"Activo"_s);
}

TEST(FeaturesPageModelTest, RowsFollowTheStoredFlagAvailabilityAndState) {
    AppModelFixture f;
    f.features.push_back(std::make_shared<test::UnavailableFeature>(
        u"app-volume"_s, u"Necesita macOS 14.2 o posterior."_s));
    auto clipboard = f.add("clipboard-history");
    clipboard->startBehaviour = test::RecordingFeature::StartBehaviour::throws;
    AppModel& model = f.make();
    FeaturesPageModel page(model);

    page.setEnabled(u"clipboard-history"_s, true);
    QList<FeaturesPageModel::Row> rows = page.rows();
    ASSERT_EQ(rows.size(), 2);
    const FeaturesPageModel::Row& history = rows[0];
    EXPECT_TRUE(history.isSwitchOn);
    EXPECT_TRUE(history.isSwitchEnabled);
    EXPECT_TRUE(history.areOptionsEnabled);
    EXPECT_EQ(history.stateLine.button, Button::retry);
    EXPECT_EQ(history.helpAccessibilityLabel, u"Más información: Historial del portapapeles"_s);
    EXPECT_EQ(rows[1].unavailableReason, u"Necesita macOS 14.2 o posterior."_s);
    EXPECT_FALSE(rows[1].isSwitchEnabled);
    EXPECT_FALSE(rows[1].areOptionsEnabled);
    EXPECT_FALSE(page.showsOpenPanel());

    // "Volver a intentar" switches on again although the switch already shows on.
    clipboard->startBehaviour = test::RecordingFeature::StartBehaviour::succeeds;
    page.pressStateButton(u"clipboard-history"_s);
    EXPECT_EQ(page.rows()[0].stateLine.text, u"Activo"_s);
    EXPECT_EQ(clipboard->startCount, 2);
}

TEST(FeaturesPageModelTest, EmptyPageAndFailureLine) {
    AppModelFixture f;
    f.add("clipboard-history");
    AppModel& model = f.make();
    FeaturesPageModel page(model);
    model.setPage(Page::category(u"files"_s));
    EXPECT_TRUE(page.showsEmptyText());
    EXPECT_FALSE(page.showsBanner());
    EXPECT_FALSE(page.showsFailure());
    page.setEnabled(u"finder-cut"_s, true);
    EXPECT_TRUE(page.showsFailure());
    page.setEnabled(u"clipboard-history"_s, true);
    EXPECT_FALSE(page.showsFailure());
}

TEST(FeaturesPageModelTest, CancellingACutAndOpeningThePanelGoThroughTheModel) {
    AppModelFixture f;
    f.addAll();
    f.defaults.setBool(u"vellomira.features.app-volume.enabled"_s, true);
    AppModel& model = f.make();
    FeaturesPageModel page(model);
    page.cancelPendingCut();
    EXPECT_EQ(f.cancelledCuts, 1);
    // Running, but the program has no panel to open: no button that would do nothing.
    EXPECT_FALSE(page.showsOpenPanel());
    page.openPanel();
    int opened = 0;
    model.onOpenAppVolume = [&] { ++opened; };
    EXPECT_TRUE(page.showsOpenPanel());
    page.openPanel();
    EXPECT_EQ(opened, 1);
    model.setFeatureEnabled(false, u"app-volume"_s);
    EXPECT_FALSE(page.showsOpenPanel());
}

TEST(SettingsPageModelTest, TextsByLoginState) {
    struct Case {
        LoginState state;
        const char* text;
        bool on;
        bool enabled;
        bool approval;
    };
    for (const Case& c :
         {Case{LoginState::disabled,
               "Abre Vellomira automáticamente cuando inicies sesión en este ordenador.", false,
               true, false},
          Case{LoginState::enabled,
               "Vellomira se abrirá automáticamente cuando inicies sesión en este "
               "ordenador.",
               true, true, false},
          Case{LoginState::requiresApproval, "Falta aprobación en los ajustes del escritorio.",
               false, true, true},
          Case{LoginState::notFound,
               "La entrada de inicio automático no abre esta copia de Vellomira. Activa la "
               "opción para corregirla.",
               false, true, false},
          Case{LoginState::unavailable,
               "El inicio automático no está disponible en esta copia de Vellomira.", false, false,
               false}}) {
        AppModelFixture f;
        f.environment.login = c.state;
        UpdateSettings updates;
        SettingsPageModel page(f.make(), updates, {});
        EXPECT_EQ(page.loginDescription(), QString::fromUtf8(c.text));
        EXPECT_EQ(page.isLoginSwitchOn(), c.on);
        EXPECT_EQ(page.isLoginSwitchEnabled(), c.enabled);
        EXPECT_EQ(page.showsApprovalButtons(), c.approval);
    }
}

TEST(SettingsPageModelTest, CancellingALoginRequestUnregisters) {
    AppModelFixture f;
    f.environment.login = LoginState::requiresApproval;
    UpdateSettings updates;
    SettingsPageModel page(f.make(), updates, {});
    page.cancelLoginRequest();
    EXPECT_EQ(f.environment.unregisterCount, 1);
    page.openLoginSettings();
    EXPECT_EQ(f.environment.openLoginCount, 1);
}

TEST(SettingsPageModelTest, PermissionSectionByState) {
    using Label = SettingsPageModel::Label;
    const Label otherSession{u"Esta sesión no es X11: Vellomira no puede manejar otras ventanas"_s,
                             u"lock.circle"_s};
    EXPECT_EQ(SettingsPageModel::permissionStatus(AccessibilityPermission::notRequested),
              otherSession);
    EXPECT_EQ(SettingsPageModel::permissionStatus(AccessibilityPermission::denied), otherSession);
    EXPECT_EQ(SettingsPageModel::permissionStatus(AccessibilityPermission::granted),
              (Label{u"Sesión X11: no hace falta ningún permiso"_s, u"checkmark.circle"_s}));
    EXPECT_FALSE(SettingsPageModel::settingsFailure(std::nullopt));
    EXPECT_EQ(SettingsPageModel::settingsFailure(SystemSettingsError::loginUnavailable)->text,
              u"No pudimos activar el inicio automático. Abre Vellomira manualmente."_s);
    EXPECT_EQ(
        SettingsPageModel::settingsFailure(SystemSettingsError::accessibilitySettingsUnavailable)
            ->text,
        u"Este sistema no tiene ajustes de Accesibilidad que abrir."_s);
    EXPECT_EQ(SettingsPageModel::settingsFailure(SystemSettingsError::loginChangeFailed)->symbol,
              u"exclamationmark.triangle"_s);

    AppModelFixture f;
    UpdateSettings updates;
    AppModel& model = f.make();
    SettingsPageModel page(model, updates, {});
    EXPECT_TRUE(page.showsInstructions());
    EXPECT_FALSE(page.permissionCheckLines());

    f.clock.setNow(
        Date::fromQDateTime(QDateTime(QDate(2024, 5, 6), QTime(9, 8, 7), QTimeZone::utc())));
    page.checkPermission();
    ASSERT_TRUE(page.permissionCheckLines());
    EXPECT_EQ(
        page.permissionCheckLines()->first,
        u"Comprobación completada. Esta sesión no deja a Vellomira manejar otras ventanas."_s);
    EXPECT_EQ(page.permissionCheckLines()->second, u"Última comprobación: 09:08:07"_s);

    f.environment.trusted = true;
    page.checkPermission();
    EXPECT_FALSE(page.showsInstructions());
    EXPECT_EQ(page.permissionCheckLines()->first,
              u"Comprobación completada. Vellomira tiene acceso."_s);
}

// Some locales put the time zone of their long format in brackets; the line has no zone and
// must not keep the brackets.
TEST(SettingsPageModelTest, TheCheckTimeReadsInTheUsersLocaleWithSecondsAndNothingElse) {
    const QLocale before;
    for (const char* name : {"es_ES", "ca_ES", "eu_ES", "gl_ES", "en_US", "de_DE", "fi_FI"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        AppModelFixture f;
        UpdateSettings updates;
        SettingsPageModel page(f.make(), updates, {});
        const QDateTime checked(QDate(2024, 5, 6), QTime(10, 20, 34));
        f.clock.setNow(Date::fromQDateTime(checked));
        page.checkPermission();
        const QString line = page.permissionCheckLines()->second;
        const QString time = line.mid(QStringLiteral("Última comprobación: ").size());
        EXPECT_TRUE(line.startsWith(u"Última comprobación: "_s)) << name;
        EXPECT_FALSE(time.contains(u'(') || time.contains(u')') || time.contains(u'['))
            << name << line.toStdString();
        EXPECT_TRUE(time.contains(u"20"_s) && time.contains(u"34"_s)) << name << line.toStdString();
        EXPECT_EQ(time, time.trimmed()) << name;
        EXPECT_EQ(QLocale().toTime(time, SettingsPageModel::timeFormat(QLocale())),
                  QTime(10, 20, 34))
            << name << line.toStdString();
    }
    QLocale::setDefault(before);
}

TEST(SettingsPageModelTest, UpdatesAndFooter) {
    AppModelFixture f;
    UpdateSettings updates;
    BundleInfo bundle{u"app.vellomira"_s,
                      {{BundleInfo::shortVersionKey, u"1.4"_s}, {BundleInfo::versionKey, u"27"_s}}};
    SettingsPageModel page(f.make(), updates, bundle);
    EXPECT_FALSE(page.isUpdateSwitchEnabled());
    EXPECT_FALSE(page.isUpdateSwitchOn());
    EXPECT_EQ(page.updateText(),
              u"Las actualizaciones no están disponibles en esta copia de Vellomira."_s);
    EXPECT_EQ(page.versionFooter(), u"Versión 1.4 (27)"_s);
    EXPECT_EQ(page.supportURL().scheme(), u"mailto"_s);
    SettingsPageModel local(*f.model, updates, BundleInfo{u"app.vellomira.dev"_s, {}});
    EXPECT_EQ(local.versionFooter(), u"Versión de desarrollo local"_s);
}

// What the pages say is true on Linux: no key glyph of the Mac, none of its places.
TEST(PageTextsTest, NameNoKeyOrPlaceOfTheMac) {
    QStringList texts;
    for (const FeaturePresentation& row : FeatureCatalog::entries()) {
        texts << row.title << row.summary << row.details << row.permissionNote.value_or(QString());
    }
    texts << FeaturesPageModel::bannerTitle << FeaturesPageModel::bannerText()
          << FeaturesPageModel::footer << FeaturesPageModel::mixerPrivacyText()
          << FeaturesPageModel::mixerPrivacyPromises() << FeaturesPageModel::mixerPrivacyNotes()
          << FeaturesPageModel::mixerKeyboardLines() << SettingsPageModel::sectionTitle
          << SettingsPageModel::instructions << SettingsPageModel::privacyHelpTitle
          << SettingsPageModel::privacyHelpDetails << SettingsPageModel::accountText;
    for (const LoginState state : {LoginState::disabled, LoginState::enabled,
                                   LoginState::requiresApproval, LoginState::notFound}) {
        texts << SettingsPageModel::loginDescription(state);
    }
    for (const auto error :
         {SystemSettingsError::accessibilitySettingsUnavailable,
          SystemSettingsError::loginUnavailable, SystemSettingsError::loginChangeFailed}) {
        texts << SettingsPageModel::settingsFailure(error)->text;
    }
    AppModelFixture f;
    AppModel& model = f.make();
    MainWindowModel window(model);
    for (int step = 0; step < 2; ++step) {
        const MainWindowModel::WelcomeContent content = window.welcome();
        texts << content.body;
        for (const auto& note : content.notes) {
            texts << note.first;
        }
        window.pressPrimary();
    }
    const QRegularExpression mac(
        u"[⌘⌃⌥⇧⌫⌦↩⎋]|\\bMac\\b|barra de menú|menú de la barra|Llavero|Ajustes del Sistema|"
        u"Privacidad y seguridad|Acceso total con el teclado|\\bFinder\\b(?! de macOS)"_s);
    for (const QString& text : std::as_const(texts)) {
        EXPECT_FALSE(mac.match(text).hasMatch()) << text.toStdString();
    }
}

TEST(MainWindowModelTest, OnboardingRunsUntilTheLastStep) {
    AppModelFixture f;
    f.add("clipboard-history");
    AppModel& model = f.make();
    MainWindowModel window(model);
    ASSERT_TRUE(window.showsWelcome());
    MainWindowModel::WelcomeContent content = window.welcome();
    EXPECT_EQ(content.title, u"Bienvenido a Vellomira"_s);
    EXPECT_EQ(content.body, u"Pequeños ajustes. Un ordenador más cómodo."_s);
    EXPECT_TRUE(content.showsAppIcon);
    EXPECT_FALSE(content.showsBack);
    EXPECT_EQ(content.primaryTitle, u"Empezar"_s);

    window.pressPrimary();
    content = window.welcome();
    EXPECT_EQ(content.title, u"Elige tus vellomiras"_s);
    EXPECT_EQ(content.primaryTitle, u"Ver mis vellomiras"_s);
    ASSERT_EQ(content.notes.size(), 2);
    EXPECT_EQ(content.notes[0].second, u"lock.shield"_s);
    EXPECT_EQ(content.notes[1].second, u"menubar.rectangle"_s);
    EXPECT_TRUE(content.showsBack);

    window.pressBack();
    EXPECT_EQ(model.welcomeStep(), AppModel::WelcomeStep::welcome);
    EXPECT_FALSE(model.preferences().hasCompletedOnboarding());

    window.pressPrimary();
    window.pressPrimary();
    EXPECT_FALSE(window.showsWelcome());
    EXPECT_TRUE(f.defaults.boolValue(u"vellomira.onboarding.completed"_s).value_or(false));
    EXPECT_EQ(model.pageTitle(), u"Mis vellomiras"_s);

    AppModelFixture again;
    again.defaults.setBool(u"vellomira.onboarding.completed"_s, true);
    EXPECT_FALSE(MainWindowModel(again.make()).showsWelcome());
}

TEST(MainWindowModelTest, SidebarRowsSelectionAndToggle) {
    AppModelFixture f;
    f.add("finder-cut");
    f.add("finder-keys");
    AppModel& model = f.make();
    MainWindowModel window(model);
    const QList<MainWindowModel::SidebarRow> rows = window.sidebarRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].title, u"Todas las utilidades"_s);
    EXPECT_EQ(rows[1].title, u"Archivos"_s);
    EXPECT_EQ(rows[1].sectionHeader, u"Categorías"_s);
    EXPECT_EQ(rows[1].page, Page::category(u"files"_s));
    EXPECT_EQ(rows[2].title, u"Ajustes"_s);
    EXPECT_EQ(rows[2].symbol, u"gearshape"_s);

    window.select(2);
    EXPECT_EQ(model.page(), Page::settings());
    EXPECT_EQ(window.selectedRow(), 2);
    window.select(-1);
    EXPECT_EQ(model.page(), Page::settings());

    EXPECT_EQ(window.sidebarToggleTitle(), u"Ocultar barra lateral"_s);
    window.toggleSidebar();
    EXPECT_EQ(window.sidebarToggleTitle(), u"Mostrar barra lateral"_s);

    EXPECT_FALSE(window.isHelpExpanded(u"finder-cut"_s));
    window.toggleHelp(u"finder-cut"_s);
    EXPECT_TRUE(window.isHelpExpanded(u"finder-cut"_s));
    EXPECT_FALSE(window.isHelpExpanded(u"finder-keys"_s));
    window.toggleHelp(u"finder-cut"_s);
    EXPECT_FALSE(window.isHelpExpanded(u"finder-cut"_s));

    AppModelFixture empty;
    EXPECT_EQ(MainWindowModel(empty.make()).sidebarRows().size(), 2);
}

} // namespace
} // namespace vellomira
