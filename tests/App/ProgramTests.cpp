#include "App/AppVolume/VolumePanelContent.h"
#include "App/ClipboardHistory/ClipboardHistorySettingsView.h"
#include "App/ClipboardHistory/HistoryPanel.h"
#include "App/ClipboardHistory/HistoryPanelController.h"
#include "App/ClipboardHistory/HotKeyRecorder.h"
#include "App/FeaturesPage.h"
#include "App/FeaturesPageModel.h"
#include "App/HelpDisclosure.h"
#include "App/MainWindow.h"
#include "App/PanelWiring.h"
#include "App/ProgramFixture.h"
#include "App/SettingsPage.h"
#include "App/WelcomeView.h"
#include "Features/AppVolume/AppVolumeURL.h"
#include "Features/FinderCut/FinderCommandNames.h"
#include "Host/Memory/MemoryBundleResources.h"
#include "Host/Memory/MemoryFileManager.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/FinderCut/FinderCutFeature.h"
#include "Platform/FinderKeys/FinderKeysFeature.h"
#include "Platform/RightClickFocus/RightClickFocusFeature.h"
#include <QCoreApplication>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

using test::ProgramFixture;

const QString clipboardID = u"clipboard-history"_s;

template <typename Widget>
Widget* find(QWidget* root, const QString& name) {
    const QList<Widget*> found = root->findChildren<Widget*>(name);
    for (Widget* widget : found) {
        if (widget->isVisibleTo(root)) {
            return widget;
        }
    }
    return nullptr;
}

QStringList menuTitles(QMenu* menu) {
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles.append(action->isSeparator() ? u"—"_s : action->text());
    }
    return titles;
}

void completeOnboarding(MainWindow& window) {
    for (int step = 0; step < 2; ++step) {
        QPushButton* primary = find<QPushButton>(window.welcomeView(), u"primary"_s);
        ASSERT_TRUE(primary);
        QTest::mouseClick(primary, Qt::LeftButton);
        QApplication::processEvents();
    }
}

QCheckBox* clipboardSwitch(MainWindow& window) {
    QWidget* row = find<QWidget>(window.featuresPage(), clipboardID);
    return row ? find<QCheckBox>(row, u"switch"_s) : nullptr;
}

TEST(ProgramTest, FirstLaunchOpensTheWindowAtOnboardingAndReturnWalksIt) {
    ProgramFixture program;
    AppDelegate& delegate = program.launch(true);
    ASSERT_TRUE(delegate.window());
    MainWindow& window = *delegate.window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), u"Vellomira"_s);
    EXPECT_EQ(find<QLabel>(window.welcomeView(), u"title"_s)->text(), u"Bienvenido a Vellomira"_s);
    EXPECT_FALSE(find<QPushButton>(window.welcomeView(), u"back"_s));

    QTest::keyClick(window.welcomeView(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(find<QLabel>(window.welcomeView(), u"title"_s)->text(), u"Elige tus vellomiras"_s);
    QTest::mouseClick(find<QPushButton>(window.welcomeView(), u"back"_s), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(program.model().welcomeStep(), AppModel::WelcomeStep::welcome);

    completeOnboarding(window);
    EXPECT_TRUE(program.defaults->boolValue(u"vellomira.onboarding.completed"_s).value_or(false));
    EXPECT_EQ(window.pageTitle()->text(), u"Mis vellomiras"_s);
    EXPECT_EQ(window.sidebar()->currentItem()->text(), u"Todas las utilidades"_s);
}

TEST(ProgramTest, ALoginItemLaunchAfterOnboardingOpensNoWindowButReconciles) {
    ProgramFixture program;
    program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
    program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
    AppDelegate& delegate = program.launch(true);
    EXPECT_FALSE(delegate.window());
    EXPECT_EQ(program.model().featureState(clipboardID), FeatureState::running);

    // Started again while running: the window opens, and the same one every time.
    delegate.reopen();
    MainWindow* first = delegate.window();
    ASSERT_TRUE(first);
    first->close();
    EXPECT_TRUE(program.quitRequests == 0);
    delegate.openWindow();
    EXPECT_EQ(delegate.window(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST(ProgramTest, TheWindowOpensWithinTheScreenWhereverItWasLeft) {
    ProgramFixture program;
    program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
    AppDelegate& delegate = program.launch(true);
    delegate.openWindow();
    MainWindow& window = *delegate.window();
    const QRect screen = window.screen()->availableGeometry();
    // Opened first: centred on the screen.
    EXPECT_EQ(window.geometry().center(), screen.center());

    // Where a screen was that is gone, or larger than the screen is now, or on the edge of a
    // screen made smaller: opened again on it, whole. A window left open is brought back too,
    // by a second start or the tray's menu.
    const QRect places[] = {
        QRect(screen.right() + 500, screen.top() - 900, 780, 500),
        QRect(screen.left() + 40, screen.top() - 300, 780, 500),
        QRect(screen.left() - 100, screen.top() - 100, screen.width() + 400, screen.height() + 400),
        QRect(screen.right() - 77, screen.top() + 40, 600, 400),
    };
    for (const bool closed : {true, false}) {
        for (const QRect& place : places) {
            SCOPED_TRACE(testing::Message() << (closed ? "closed at " : "left open at ")
                                            << place.x() << "," << place.y());
            window.setGeometry(place);
            if (closed) {
                window.close();
            }
            delegate.openWindow();
            QApplication::processEvents();
            // The offscreen platform moves a window at the screen's top left corner in by a
            // frame of 2 points that it does not report.
            const QRect shown = window.geometry();
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(screen.adjusted(0, 0, 2, 2).contains(shown))
                << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        }
        // A place on the screen is kept.
        const QRect inside(screen.left() + 10, screen.top() + 20, 760, 480);
        window.setGeometry(inside);
        if (closed) {
            window.close();
        }
        delegate.openWindow();
        EXPECT_EQ(window.geometry(), inside);
    }
}

TEST(ProgramTest, TheSwitchRunsTheClipboardHistoryAndTheMenuFollowsIt) {
    ProgramFixture program;
    program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
    AppDelegate& delegate = program.launch();
    MainWindow& window = *delegate.window();
    QMenu* menu = delegate.statusMenu();
    ASSERT_TRUE(menu);
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), 7);

    QCheckBox* toggle = clipboardSwitch(window);
    ASSERT_TRUE(toggle);
    toggle->click();
    QApplication::processEvents();
    EXPECT_EQ(program.model().featureState(clipboardID), FeatureState::running);
    EXPECT_EQ(find<QLabel>(find<QWidget>(window.featuresPage(), clipboardID), u"state"_s)->text(),
              u"Activo"_s);

    Q_EMIT menu->aboutToShow();
    Q_EMIT menu->aboutToShow();
    const QStringList titles = menuTitles(menu);
    ASSERT_EQ(titles.size(), 10) << titles.join(u" | "_s).toStdString();
    EXPECT_TRUE(titles[3].startsWith(u"Abrir historial ("_s));
    EXPECT_EQ(titles[4], u"Pausar historial"_s);
    menu->actions()[4]->trigger();
    EXPECT_TRUE(delegate.clipboardFeature()->isPaused());
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menuTitles(menu)[4], u"Reanudar historial"_s);

    program.copyText("copiado en otra app");
    EXPECT_EQ(delegate.clipboardFeature()->store().items().size(), 0);
    menu->actions()[4]->trigger();
    program.copyText("copiado en otra app");
    EXPECT_EQ(delegate.clipboardFeature()->store().items().size(), 1);

    // The fixed items: settings opens the settings page, quit asks the application to end.
    menu->actions()[1]->trigger();
    EXPECT_EQ(window.pageTitle()->text(), u"Ajustes"_s);
    menu->actions().last()->trigger();
    EXPECT_EQ(program.quitRequests, 1);
    EXPECT_EQ(menu->actions()[menu->actions().size() - 3]->text(), u"Buscar actualizaciones…"_s);
    EXPECT_FALSE(menu->actions()[menu->actions().size() - 3]->isEnabled());
}

TEST(ProgramTest, SleepStopsEveryUtilityAndWakeStartsThemAgain) {
    ProgramFixture program;
    program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
    program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
    program.launch(true);
    program.sessions->post(u"NSWorkspaceWillSleepNotification"_s);
    EXPECT_EQ(program.model().featureState(clipboardID), FeatureState::disabled);
    EXPECT_TRUE(program.defaults->boolValue(u"vellomira.features.clipboard-history.enabled"_s)
                    .value_or(false));
    program.sessions->post(u"NSWorkspaceDidWakeNotification"_s);
    EXPECT_EQ(program.model().featureState(clipboardID), FeatureState::running);
}

// Freed memory goes back only after the history is loaded and the utility runs: earlier, the
// load's garbage would stay in the process for good.
TEST(ProgramTest, FreedMemoryIsHandedBackAfterTheHistoryLoadsAtLaunchAndAtWake) {
    ProgramFixture program;
    program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
    program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
    program.saveHistory(3);
    program.launch(true);
    ASSERT_EQ(program.memoryReleases.size(), 1);
    EXPECT_EQ(program.memoryReleases[0].historyEntries, 3);
    EXPECT_EQ(program.memoryReleases[0].clipboardState, FeatureState::running);

    program.sessions->post(u"NSWorkspaceWillSleepNotification"_s);
    EXPECT_EQ(program.memoryReleases.size(), 1);
    program.sessions->post(u"NSWorkspaceDidWakeNotification"_s);
    ASSERT_EQ(program.memoryReleases.size(), 2);
    EXPECT_EQ(program.memoryReleases[1].historyEntries, 3);
    EXPECT_EQ(program.memoryReleases[1].clipboardState, FeatureState::running);
}

// Idle CPU is the wake-ups of timers: with nothing copied and no window open, the pasteboard
// poll is the one timer left, and it reads the change count aside, so that the main thread runs
// nothing until something is copied.
TEST(ProgramTest, AnIdleProgramWakesOnlyForThePasteboardPoll) {
    ProgramFixture program;
    program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
    program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
    program.saveHistory(3);
    program.launch(true);
    program.host.advance(5);

    EXPECT_EQ(program.host.scheduler->activeTimerCount(), 1);
    EXPECT_EQ(program.host.scheduler->advance(60), 0);
    EXPECT_EQ(program.host.scheduler->activeTimerCount(), 1);
}

TEST(ProgramTest, QuittingFlushesTheHistory) {
    ProgramFixture program;
    program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
    program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
    program.launch(true);
    program.copyText("antes de salir");
    program.delegate->applicationWillTerminate();
    const auto index = program.host.files->read(test::MemoryClipboardHost::root + u"/index.json"_s);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->contains("antes de salir"));
    EXPECT_TRUE(program.unsavedAtQuit.isEmpty());
    EXPECT_FALSE(program.delegate->statusItem());
}

TEST(ProgramTest, ASaveThatStillFailsAtQuitIsToldBeforeTheProgramExits) {
    ProgramFixture program;
    program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
    AppDelegate& delegate = program.launch();
    MainWindow& window = *delegate.window();
    clipboardSwitch(window)->click();
    QApplication::processEvents();
    program.host.advance(1.0);
    program.copyText("sin guardar");
    program.host.files->failUnder(test::MemoryClipboardHost::root + u"/index.json"_s);

    // Switched off with the disk failing: the row says the changes are not on disk.
    clipboardSwitch(window)->click();
    QApplication::processEvents();
    QWidget* row = find<QWidget>(window.featuresPage(), clipboardID);
    bool warned = false;
    for (QLabel* label : row->findChildren<QLabel*>()) {
        warned = warned || label->text() == FeaturesPageModel::unsavedText;
    }
    EXPECT_TRUE(warned);

    delegate.applicationWillTerminate();
    EXPECT_EQ(program.unsavedAtQuit, QStringList{u"Historial del portapapeles"_s});
}

TEST(ProgramTest, SidebarHelpAndSettingsPageAreDrivenThroughTheWidgets) {
    ProgramFixture program;
    program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
    AppDelegate& delegate = program.launch();
    MainWindow& window = *delegate.window();

    HelpDisclosure* help =
        find<HelpDisclosure>(find<QWidget>(window.featuresPage(), clipboardID), QString());
    ASSERT_TRUE(help);
    EXPECT_EQ(help->button()->accessibleName(), u"Más información: Historial del portapapeles"_s);
    QTest::mouseClick(help->button(), Qt::LeftButton);
    EXPECT_TRUE(window.windowModel().isHelpExpanded(clipboardID));

    QListWidget* sidebar = window.sidebar();
    sidebar->setCurrentRow(sidebar->count() - 1);
    EXPECT_EQ(program.model().page(), AppModel::Page::settings());
    EXPECT_EQ(window.pageTitle()->text(), u"Ajustes"_s);
    sidebar->setCurrentRow(-1);
    EXPECT_EQ(program.model().page(), AppModel::Page::settings());

    QPushButton* check = find<QPushButton>(window.settingsPage(), u"check-permission"_s);
    ASSERT_TRUE(check);
    QTest::mouseClick(check, Qt::LeftButton);
    QApplication::processEvents();
    QLabel* result = find<QLabel>(window.settingsPage(), u"check-result"_s);
    ASSERT_TRUE(result);
    EXPECT_EQ(
        result->text(),
        u"Comprobación completada. Esta sesión no deja a Vellomira manejar otras ventanas."_s);
    // Nothing to grant on Linux: no button that could only fail.
    EXPECT_FALSE(find<QPushButton>(window.settingsPage(), u"open-system-settings"_s));
    EXPECT_EQ(find<QLabel>(window.settingsPage(), u"version"_s)->text(), u"Versión 0.1.0 (1)"_s);

    // "Contactar soporte…" opens a message to support; where no mail program could, the page
    // says so and gives the address.
    QLabel* contact = find<QLabel>(window.settingsPage(), u"contact-support"_s);
    ASSERT_TRUE(contact);
    Q_EMIT contact->linkActivated(u"mailto:soporte@vellomira.app"_s);
    ASSERT_EQ(program.host.launcher->opened().size(), 1);
    EXPECT_EQ(program.host.launcher->opened()[0], QUrl(u"mailto:soporte@vellomira.app"_s));
    EXPECT_FALSE(find<QWidget>(window.settingsPage(), u"contact-failure"_s));
    program.host.launcher->setRefusing(true);
    Q_EMIT contact->linkActivated(u"mailto:soporte@vellomira.app"_s);
    QWidget* noMail = find<QWidget>(window.settingsPage(), u"contact-failure"_s);
    ASSERT_TRUE(noMail);
    EXPECT_EQ(noMail->findChild<QLabel*>(u"label-text"_s)->text(),
              u"Este ordenador no tiene un programa de correo configurado. Escribe a "
              u"soporte@vellomira.app."_s);
    program.host.launcher->setRefusing(false);
    Q_EMIT contact->linkActivated(u"mailto:soporte@vellomira.app"_s);
    EXPECT_FALSE(find<QWidget>(window.settingsPage(), u"contact-failure"_s));

    window.sidebarToggle()->trigger();
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_EQ(window.sidebarToggle()->text(), u"Mostrar barra lateral"_s);
}

// Becoming active refreshes every page, as does any change of a utility. A refresh is not a
// rebuild: what the user is doing with a control goes on.
class PagesInPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
        delegate = &program.launch();
        window = delegate->window();
        ASSERT_TRUE(window);
        toggle = clipboardSwitch(*window);
        ASSERT_TRUE(toggle);
    }

    void becomeActive() {
        delegate->applicationDidBecomeActive();
        QApplication::processEvents();
    }

    ProgramFixture program;
    AppDelegate* delegate = nullptr;
    MainWindow* window = nullptr;
    QPointer<QCheckBox> toggle;
};

TEST_F(PagesInPlaceTest, ARefreshThatChangesNothingChangesNoWidget) {
    const QList<QWidget*> before = window->findChildren<QWidget*>();
    QListWidgetItem* selected = window->sidebar()->currentItem();
    becomeActive();
    program.model().publishFeatureStates();
    QApplication::processEvents();
    EXPECT_EQ(window->findChildren<QWidget*>(), before);
    EXPECT_EQ(window->sidebar()->currentItem(), selected);
}

// The click on an inactive window activates it between the press and the release.
TEST_F(PagesInPlaceTest, AClickThatActivatesTheWindowStillTogglesTheSwitch) {
    int toggled = 0;
    for (int click = 0; click < 20; ++click) {
        const bool was = toggle->isChecked();
        QTest::mousePress(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
        becomeActive();
        ASSERT_TRUE(toggle) << "the switch went away under the pointer";
        QTest::mouseRelease(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
        QApplication::processEvents();
        toggled += toggle->isChecked() != was;
    }
    EXPECT_EQ(toggled, 20);
    EXPECT_EQ(program.model().featureState(clipboardID), FeatureState::disabled);
}

TEST_F(PagesInPlaceTest, TheFocusStaysOnTheSwitchThatSpaceToggled) {
    window->activateWindow();
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(program.model().featureState(clipboardID), FeatureState::running);
    EXPECT_EQ(window->focusWidget(), toggle.data());
    QTest::keyClick(toggle, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(program.model().featureState(clipboardID), FeatureState::disabled);
    EXPECT_EQ(window->focusWidget(), toggle.data());
}

TEST_F(PagesInPlaceTest, TheClearHistoryQuestionOutlivesLeavingAndComingBack) {
    toggle->click();
    QApplication::processEvents();
    auto* block = window->featuresPage()->findChild<ClipboardHistorySettingsView*>();
    ASSERT_TRUE(block);
    QTest::mouseClick(block->clearButton(), Qt::LeftButton);
    const QPointer<QMessageBox> question = block->confirmation();
    ASSERT_TRUE(question);
    program.model().publishFeatureStates();
    becomeActive();
    ASSERT_TRUE(question) << "the question went away unanswered";
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(window->featuresPage()->findChild<ClipboardHistorySettingsView*>(), block);
    question->reject();
}

// The block made once learns what changed through its update: switched on, it offers to try
// the history out.
TEST_F(PagesInPlaceTest, TheHistorysSettingsBlockIsUpdatedNotMadeAgain) {
    auto* block = window->featuresPage()->findChild<ClipboardHistorySettingsView*>();
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->tryItBox()->isVisibleTo(block));
    toggle->click();
    QApplication::processEvents();
    EXPECT_EQ(window->featuresPage()->findChild<ClipboardHistorySettingsView*>(), block);
    EXPECT_TRUE(block->tryItBox()->isVisibleTo(block));
    EXPECT_TRUE(block->tryItText()->text().contains(u"Super+Alt+V"_s));
}

// The hot keys are bound to keys' places: under Dvorak the place of V types k. Every text that
// names the history's hot key names it anew when the layout changes, in the widgets it was
// already in, the tray menu open meanwhile included.
TEST_F(PagesInPlaceTest, TheTextsThatNameAHotKeyFollowALayoutChangeInPlace) {
    toggle->click();
    QApplication::processEvents();
    QMenu* menu = delegate->statusMenu();
    ASSERT_TRUE(menu);
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    QWidget* card = window->featuresPage()->card(clipboardID);
    ASSERT_TRUE(card);
    auto* block = card->findChild<ClipboardHistorySettingsView*>();
    auto* recorder = card->findChild<HotKeyRecorder*>();
    ASSERT_TRUE(block && recorder);
    const auto naming = [&](const QString& keys) {
        QStringList texts;
        for (const QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text().contains(keys)) {
                texts.append(label->text());
            }
        }
        return texts;
    };
    const QStringList before = naming(u"Super+Alt+V"_s);
    // The summary, the help and the settings block's invitation.
    ASSERT_EQ(before.size(), 3) << before.join(u" | "_s).toStdString();
    EXPECT_EQ(recorder->button()->text(), u"Super+Alt+V"_s);
    EXPECT_TRUE(menuTitles(menu).contains(u"Abrir historial (Super+Alt+V)"_s));
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    const QList<QAction*> actions = menu->actions();

    for (const auto& [keyCode, text] : {std::pair{9, "k"}, {40, "t"}, {31, "r"}, {45, "b"}}) {
        program.host.layout->setCharacter(static_cast<quint16>(keyCode), QString::fromUtf8(text));
    }
    program.host.layout->announceChange();
    QApplication::processEvents();

    QStringList after = naming(u"Super+Alt+K"_s);
    EXPECT_EQ(after.size(), 3) << after.join(u" | "_s).toStdString();
    after.replaceInStrings(u"Super+Alt+K"_s, u"Super+Alt+V"_s);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(naming(u"Super+Alt+V"_s).isEmpty());
    EXPECT_EQ(recorder->button()->text(), u"Super+Alt+K"_s);
    EXPECT_EQ(program.model().catalog()[3].summary,
              u"Pulsa Super+Alt+K para ver lo que copiaste y pegarlo donde estás escribiendo, "
              u"como con Windows + V."_s);
    EXPECT_TRUE(menuTitles(menu).contains(u"Abrir historial (Super+Alt+K)"_s));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->actions(), actions);
    EXPECT_EQ(window->findChildren<QWidget*>(), widgets);
    menu->hide();
}

// The panel's settings (its Ctrl+, and the button beside a hot-key problem) lead to where the
// hot key can be mended: the history's own settings block, in view.
TEST_F(PagesInPlaceTest, ThePanelsSettingsOpenTheHistorysSettingsBlock) {
    toggle->click();
    QApplication::processEvents();
    program.model().setPage(AppModel::Page::settings());
    window->close();
    delegate->historyPanel()->controller().onOpenSettings();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(program.model().page(), AppModel::Page::category(u"clipboard"_s));
    QWidget* card = window->featuresPage()->card(clipboardID);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(card->visibleRegion().isEmpty());
    EXPECT_TRUE(window->featuresPage()->findChild<HotKeyRecorder*>()->isVisible());
}

// A panel controller as PanelWiring expects one.
struct FakePanel : QObject {
    bool open = false;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    int hides = 0;
    bool isOpen() const { return open; }
    QWidget* panel() const { return window.get(); }
    void show() {
        open = true;
        window->show();
    }
    void hide() {
        ++hides;
        open = false;
        window->hide();
    }
};

TEST(ProgramTest, PanelsToggleAndHideWhenTheirUtilityStops) {
    ProgramFixture program;
    program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
    program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
    program.launch(true);
    FakePanel panel;
    PanelWiring::hideUnlessRunning(program.model(), clipboardID, &panel);
    EXPECT_EQ(panel.hides, 0);
    PanelWiring::toggle(panel);
    EXPECT_TRUE(panel.open);
    PanelWiring::toggle(panel);
    EXPECT_FALSE(panel.open);
    // Open but not visible: the hot key shows it again.
    panel.show();
    panel.window->hide();
    PanelWiring::toggle(panel);
    EXPECT_TRUE(panel.window->isVisible());
    program.model().setFeatureEnabled(false, clipboardID);
    EXPECT_FALSE(panel.open);
}

// The utilities as the program builds them, over the in-memory hosts, driven through the
// features page's widgets and the delegate.

const QString rightClickID = u"right-click-focus"_s;
const QString finderCutID = u"finder-cut"_s;
const QString finderKeysID = u"finder-keys"_s;
const QString mixerID = u"app-volume"_s;
constexpr qint32 playerProcess = 501;
const QString player = u"org.example.Player"_s;

template <typename Feature>
Feature* registered(ProgramFixture& program, const QString& id) {
    return dynamic_cast<Feature*>(program.model().controller().registry().feature(id));
}

QWidget* row(MainWindow& window, const QString& id) {
    return find<QWidget>(window.featuresPage(), id);
}

QCheckBox* switchOf(MainWindow& window, const QString& id) {
    QWidget* found = row(window, id);
    return found ? find<QCheckBox>(found, u"switch"_s) : nullptr;
}

QStringList labels(QWidget* root) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty()) {
            texts.append(label->text());
        }
    }
    return texts;
}

QString stateText(MainWindow& window, const QString& id) {
    QLabel* state = find<QLabel>(row(window, id), u"state"_s);
    return state ? state->text() : QString();
}

void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    button->click();
    QApplication::processEvents();
}

// The program after onboarding, the window open, the permission granted.
struct OnboardedProgram : ProgramFixture {
    OnboardedProgram() {
        defaults->setBool(u"vellomira.onboarding.completed"_s, true);
        environment->trusted = true;
        host.system->trusted = true;
    }
    MainWindow& window() { return *delegate->window(); }
};

TEST(UtilitiesInProgramTest, TheFileManagerUtilitiesAreUnavailableWithTheirReasonsNeverFailed) {
    OnboardedProgram program;
    // Switched on in an earlier life of the settings: still neither started nor failed.
    program.defaults->setBool(u"vellomira.features.finder-cut.enabled"_s, true);
    program.defaults->setBool(u"vellomira.features.finder-keys.enabled"_s, true);
    program.launch();
    MainWindow& window = program.window();

    for (const QString& id : {finderCutID, finderKeysID}) {
        SCOPED_TRACE(id.toStdString());
        const std::optional<QString> reason = program.model().unavailableReason(id);
        ASSERT_TRUE(reason);
        EXPECT_TRUE(reason->startsWith(u"Necesita Finder, que solo existe en macOS."_s));
        EXPECT_EQ(program.model().featureState(id), FeatureState::disabled);
        QCheckBox* toggle = switchOf(window, id);
        ASSERT_TRUE(toggle);
        EXPECT_FALSE(toggle->isEnabled());
        EXPECT_TRUE(labels(row(window, id)).contains(*reason));
        EXPECT_EQ(stateText(window, id), u"Desactivado"_s);
        EXPECT_FALSE(find<QPushButton>(row(window, id), u"state-button"_s));
    }
    // The keys of the Windows keys are shown, and cannot be switched while it is unavailable.
    const QList<QCheckBox*> keys =
        row(window, finderKeysID)->findChildren<QCheckBox*>(QString(), Qt::FindChildrenRecursively);
    int keyBoxes = 0;
    for (QCheckBox* box : keys) {
        if (box != switchOf(window, finderKeysID)) {
            ++keyBoxes;
            EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
        }
    }
    EXPECT_EQ(keyBoxes, 3);
    // "Volver a intentar" has nothing to retry: a switch-on from the model starts nothing.
    program.model().setFeatureEnabled(true, finderCutID);
    EXPECT_EQ(program.model().featureState(finderCutID), FeatureState::disabled);
}

TEST(UtilitiesInProgramTest, TheWindowsKeysOptionsReachTheKeysUtility) {
    OnboardedProgram program;
    // A file manager the utility can work with.
    auto bundles = std::make_shared<MemoryBundleResources>();
    bundles->addBundle(FinderCommandNames::defaultBundlePath, {u"en"_s});
    program.desktop.fileManagerBundles = bundles;
    program.desktop.fileManager = std::make_shared<MemoryFileManager>(
        *program.host.applications, *program.host.pasteboard, *program.host.clock,
        *program.host.scheduler, MemoryFileManager::MenuTitles{});
    program.defaults->setBool(u"vellomira.features.finder-keys.enter.enabled"_s, false);
    program.launch();
    auto* keys = registered<FinderKeysFeature>(program, finderKeysID);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->enabledKeys(), (std::set<FinderKey>{FinderKey::f2, FinderKey::delete_}));

    QCheckBox* f2 = find<QCheckBox>(row(program.window(), finderKeysID), u"f2"_s);
    ASSERT_TRUE(f2);
    EXPECT_TRUE(f2->isChecked());
    click(f2);
    EXPECT_EQ(keys->enabledKeys(), std::set<FinderKey>{FinderKey::delete_});
    EXPECT_EQ(program.defaults->boolValue(u"vellomira.features.finder-keys.f2.enabled"_s), false);
    click(find<QCheckBox>(row(program.window(), finderKeysID), u"enter"_s));
    EXPECT_EQ(keys->enabledKeys(), (std::set<FinderKey>{FinderKey::enter, FinderKey::delete_}));
}

TEST(UtilitiesInProgramTest, TheRightClickSwitchStartsAndStopsItsTapsAndAFailureShows) {
    OnboardedProgram program;
    program.launch();
    MainWindow& window = program.window();
    auto* feature = registered<RightClickFocusFeature>(program, rightClickID);
    ASSERT_TRUE(feature);
    EXPECT_EQ(program.desktop.taps->count(EventTaps::Option::active), 0);

    click(switchOf(window, rightClickID));
    EXPECT_TRUE(feature->isRunning());
    EXPECT_EQ(program.model().featureState(rightClickID), FeatureState::running);
    EXPECT_EQ(stateText(window, rightClickID), u"Activo"_s);
    EXPECT_EQ(program.desktop.taps->enabledCount(EventTaps::Option::active), 1);
    EXPECT_EQ(program.desktop.taps->enabledCount(EventTaps::Option::listenOnly), 1);

    click(switchOf(window, rightClickID));
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(program.desktop.taps->count(EventTaps::Option::active), 0);
    EXPECT_EQ(program.desktop.taps->count(EventTaps::Option::listenOnly), 0);

    // The user switches the tap off from outside: the utility reports the loss of its service
    // and the row offers to try again, which starts it afresh.
    click(switchOf(window, rightClickID));
    program.desktop.taps->disableAll(EventTaps::Option::active,
                                     InputEventType::tapDisabledByUserInput);
    QApplication::processEvents();
    EXPECT_FALSE(feature->isRunning());
    EXPECT_EQ(program.model().featureState(rightClickID), FeatureState::failed);
    EXPECT_EQ(stateText(window, rightClickID), u"No se pudo activar"_s);
    QPushButton* retry = find<QPushButton>(row(window, rightClickID), u"state-button"_s);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), u"Volver a intentar"_s);
    click(retry);
    EXPECT_TRUE(feature->isRunning());
    EXPECT_EQ(stateText(window, rightClickID), u"Activo"_s);
}

// The mixer with a player playing: the user accepted the audio explanation in an earlier run,
// without which commands from outside are dropped.
struct MixerProgram : OnboardedProgram {
    MixerProgram() {
        defaults->setString(u"vellomira.features.app-volume.permissionExplained"_s, u"true"_s);
        host.applications->launch({player, u"Player"_s, playerProcess});
        desktop.audio->play(playerProcess, player, u"Player"_s);
        host.settle();
    }
    // What the player's tap plays of a steady signal of 0.25, once its gain has settled.
    std::optional<float> played() {
        const auto tap = desktop.audio->runningTap(playerProcess);
        if (!tap) {
            return std::nullopt;
        }
        return tap->process(std::vector<float>(2 * 4800, 0.25f)).at(0).back();
    }
};

TEST(UtilitiesInProgramTest, TheMixerSwitchStartsItAndOpenedURLsChangeAnApplicationsLevel) {
    MixerProgram program;
    AppDelegate& delegate = program.launch();
    MainWindow& window = program.window();
    auto* mixer = registered<AppVolumeFeature>(program, mixerID);
    ASSERT_TRUE(mixer);
    EXPECT_EQ(program.model().unavailableReason(mixerID), std::nullopt);

    // Before the mixer runs, a command is dropped.
    delegate.openURLs({u"vellomira://mixer/volume?app=org.example.Player&percent=40"_s});
    program.host.settle();
    EXPECT_FALSE(program.desktop.audio->runningTap(playerProcess));

    click(switchOf(window, mixerID));
    program.host.settle();
    EXPECT_TRUE(mixer->isRunning());
    EXPECT_EQ(stateText(window, mixerID), u"Activo"_s);
    // Running, it offers its panel.
    EXPECT_TRUE(find<QPushButton>(row(window, mixerID), u"open-panel"_s));

    // Of two URLs the first does not parse, the second runs.
    delegate.openURLs({u"vellomira://mixer/volume?app=org.example.Player&percent=140"_s,
                       u"vellomira://mixer/volume?app=org.example.Player&percent=40"_s});
    program.host.settle();
    EXPECT_TRUE(program.desktop.audio->isDirectOutputSilent(playerProcess));
    ASSERT_TRUE(program.played());
    EXPECT_NEAR(*program.played(), 0.25f * 0.4f * 0.4f, 1e-4);
    EXPECT_EQ(mixer->level(player).percent(), 40);

    delegate.openURLs({u"vellomira://mixer/mute?app=org.example.Player&state=on"_s});
    program.host.settle();
    ASSERT_TRUE(program.played());
    EXPECT_EQ(*program.played(), 0.0f);

    // Switched off, the application plays on its own again.
    click(switchOf(window, mixerID));
    program.host.settle();
    EXPECT_FALSE(program.desktop.audio->runningTap(playerProcess));
    EXPECT_FALSE(program.desktop.audio->isDirectOutputSilent(playerProcess));
}

TEST(UtilitiesInProgramTest, TheRunningMixerHasAMenuItemAndThePanelCommandTogglesItsPanel) {
    MixerProgram program;
    program.defaults->setBool(u"vellomira.features.app-volume.enabled"_s, true);
    AppDelegate& delegate = program.launch();
    ASSERT_EQ(program.model().featureState(mixerID), FeatureState::running);
    QMenu* menu = delegate.statusMenu();
    Q_EMIT menu->aboutToShow();
    const QStringList titles = menuTitles(menu);
    ASSERT_EQ(titles.size(), 9) << titles.join(u" | "_s).toStdString();
    EXPECT_TRUE(titles[3].startsWith(u"Abrir mezclador de volumen ("_s)) << titles[3].toStdString();
    ASSERT_TRUE(delegate.volumePanel());
    delegate.openURLs({u"vellomira://mixer/panel"_s});
    program.host.settle();
    EXPECT_TRUE(delegate.volumePanel()->isOpen());
    delegate.openURLs({u"vellomira://mixer/panel"_s});
    program.host.settle();
    EXPECT_FALSE(delegate.volumePanel()->isOpen());
}

// The screen saver or a sleep of the machine is no reason to change what the user hears: the
// mixer's levels and mutes hold through either, whatever else stops, and at the wake the
// applications play on under the same tap; a session switched out stops the mixer as before.
TEST(UtilitiesInProgramTest, SleepOfTheScreensOrTheMachineStopsEveryUtilityButTheMixersLevels) {
    const struct {
        QString sleep;
        QString wake;
    } cases[]{
        {u"NSWorkspaceScreensDidSleepNotification"_s, u"NSWorkspaceScreensDidWakeNotification"_s},
        {u"NSWorkspaceWillSleepNotification"_s, u"NSWorkspaceDidWakeNotification"_s},
    };
    for (const auto& sleep : cases) {
        SCOPED_TRACE(sleep.sleep.toStdString());
        MixerProgram program;
        program.defaults->setBool(u"vellomira.features.app-volume.enabled"_s, true);
        program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
        AppDelegate& delegate = program.launch();
        delegate.openURLs({u"vellomira://mixer/volume?app=org.example.Player&percent=40"_s,
                           u"vellomira://mixer/panel"_s});
        program.host.settle();
        ASSERT_TRUE(delegate.volumePanel()->isOpen());
        const auto held = program.desktop.audio->runningTap(playerProcess);
        ASSERT_TRUE(held);

        program.sessions->post(sleep.sleep);
        program.host.settle();
        EXPECT_EQ(program.model().featureState(clipboardID), FeatureState::disabled);
        EXPECT_EQ(program.model().featureState(mixerID), FeatureState::running);
        EXPECT_FALSE(delegate.volumePanel()->isOpen());
        EXPECT_EQ(program.desktop.audio->runningTap(playerProcess), held);
        ASSERT_TRUE(program.played());
        EXPECT_NEAR(*program.played(), 0.25f * 0.4f * 0.4f, 1e-4);

        program.sessions->post(sleep.wake);
        program.host.settle();
        EXPECT_EQ(program.model().featureState(clipboardID), FeatureState::running);
        EXPECT_EQ(program.model().featureState(mixerID), FeatureState::running);
        ASSERT_TRUE(program.played());
        EXPECT_NEAR(*program.played(), 0.25f * 0.4f * 0.4f, 1e-4);

        program.sessions->post(u"NSWorkspaceSessionDidResignActiveNotification"_s);
        program.host.settle();
        EXPECT_EQ(program.model().featureState(mixerID), FeatureState::disabled);
        EXPECT_FALSE(program.desktop.audio->runningTap(playerProcess));
    }
}

TEST(UtilitiesInProgramTest, TheMixerRowSaysWhenTheSoundServerIsGoneAndWhenItIsBack) {
    MixerProgram program;
    program.defaults->setBool(u"vellomira.features.app-volume.enabled"_s, true);
    program.launch();
    MainWindow& window = program.window();
    ASSERT_EQ(stateText(window, mixerID), u"Activo"_s);

    // The page is rebuilt by the news, and its new rows show once their layout is handled.
    program.desktop.audio->setConnected(false);
    program.host.settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(stateText(window, mixerID), VolumePanelContent::serverLost);
    EXPECT_EQ(program.model().featureState(mixerID), FeatureState::running);

    program.desktop.audio->setConnected(true);
    program.host.settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(stateText(window, mixerID), u"Activo"_s);
}

// Asking the sound server loads its library and connects: a start that leaves the mixer off
// must not pay for it, and switching the mixer on must still find out.
TEST(UtilitiesInProgramTest, TheSoundServerIsFirstAskedForWhenTheMixerIsSwitchedOn) {
    OnboardedProgram program;
    program.launch(/*isLoginItem=*/true);
    program.host.settle();
    ASSERT_FALSE(program.delegate->window());
    EXPECT_EQ(program.desktop.audio->availabilityChecks(), 0);

    program.model().setFeatureEnabled(true, mixerID);
    program.host.settle();
    EXPECT_GT(program.desktop.audio->availabilityChecks(), 0);
    EXPECT_EQ(program.model().featureState(mixerID), FeatureState::running);
}

TEST(UtilitiesInProgramTest, WithoutASoundServerTheMixerRowIsUnavailableNeverFailed) {
    struct Case {
        const char* name;
        bool serverAnswers;
        QVersionNumber system;
        QString reason;
    };
    for (const Case& c : {Case{"no sound server", false, QVersionNumber(14, 2),
                               AppVolumeFeature::needsSoundServerReason},
                          Case{"older system", true, QVersionNumber(14, 1),
                               u"Necesita macOS 14.2 o posterior."_s}}) {
        SCOPED_TRACE(c.name);
        OnboardedProgram program;
        program.desktop.audio->setAvailable(c.serverAnswers);
        program.desktop.osVersion = c.system;
        program.defaults->setBool(u"vellomira.features.app-volume.enabled"_s, true);
        program.launch();
        MainWindow& window = program.window();
        EXPECT_EQ(program.model().unavailableReason(mixerID), c.reason);
        EXPECT_EQ(program.model().featureState(mixerID), FeatureState::disabled);
        EXPECT_FALSE(switchOf(window, mixerID)->isEnabled());
        EXPECT_TRUE(labels(row(window, mixerID)).contains(c.reason));
        EXPECT_EQ(stateText(window, mixerID), u"Desactivado"_s);
        EXPECT_FALSE(find<QPushButton>(row(window, mixerID), u"state-button"_s));
    }
}

} // namespace
} // namespace vellomira
