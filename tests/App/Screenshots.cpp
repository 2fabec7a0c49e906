// Draws every window of the program in each state people look at, with fixture data, and writes
// one PNG each into the directory given as the first argument. Pictures are for people to look
// at; no test compares them.
#include "App/AppDelegate.h"
#include "App/FeaturesPage.h"
#include "App/MainWindow.h"
#include "App/StatusMenuModel.h"
#include "App/SymbolIcons.h"
#include "Host/Memory/MemorySessionEvents.h"
#include "Host/Memory/MemorySystemEnvironment.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"
#include "Support/RecordingFeature.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

struct Scene {
    test::MemoryClipboardHost host;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<MemorySystemEnvironment> environment =
        std::make_shared<MemorySystemEnvironment>();
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<test::RecordingFeature> finderKeys;

    explicit Scene(bool onboarded = true) {
        defaults->setBool(u"vellomira.onboarding.completed"_s, onboarded);
    }

    // The five utilities: the clipboard history for real, the others as stand-ins that start
    // and fail as the scene asks.
    AppDelegate& launch() {
        AppDelegate::Services services;
        services.defaults = defaults;
        const ClipboardHistoryHosts hosts = host.hosts();
        services.features = [this, hosts](const FeatureWiring& wiring) {
            BuiltFeatures built;
            built.features.push_back(
                std::make_shared<test::RecordingFeature>(u"right-click-focus"_s, true));
            built.features.push_back(
                std::make_shared<test::RecordingFeature>(u"finder-cut"_s, true));
            finderKeys = std::make_shared<test::RecordingFeature>(u"finder-keys"_s, true);
            built.features.push_back(finderKeys);
            built.features.push_back(std::make_shared<ClipboardHistoryFeature>(
                wiring.preferences, ClipboardHistoryEnvironment::live(hosts),
                wiring.failureCallback(ClipboardHistoryFeature::featureID)));
            built.features.push_back(std::make_shared<test::RecordingFeature>(u"app-volume"_s));
            return built;
        };
        services.environment = environment;
        services.scheduler = host.scheduler;
        services.clock = host.clock;
        services.sessionEvents = std::make_shared<MemorySessionEvents>();
        services.bundle = BundleInfo::current();
        delegate = std::make_unique<AppDelegate>(std::move(services));
        // A scene ends without the program's dialogs.
        delegate->showUnsavedAtQuit = [](const QStringList&) {};
        delegate->applicationDidFinishLaunching(false);
        delegate->openWindow();
        settle();
        return *delegate;
    }

    void enable(const char* id) {
        defaults->setBool(u"vellomira.features."_s + QString::fromUtf8(id) + u".enabled"_s, true);
    }
    AppModel& model() { return delegate->model(); }
    MainWindow& window() { return *delegate->window(); }

    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }

    ~Scene() {
        if (delegate) {
            delegate->applicationWillTerminate();
        }
    }
};

QString directory;
int written = 0;

void save(QWidget& widget, const QString& name) {
    Scene::settle();
    const QString path = directory + u"/"_s + name + u".png"_s;
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return;
    }
    ++written;
}

// Grows the window so that the whole features page shows in one picture.
void showWholePage(MainWindow& window) {
    window.resize(780, 500);
    Scene::settle();
    const int contentHeight = window.featuresPage()->sizeHint().height();
    window.resize(780, std::max(500, contentHeight + 110));
}

void onboarding() {
    Scene scene(false);
    AppDelegate& delegate = scene.launch();
    save(*delegate.window(), u"onboarding-welcome"_s);
    scene.window().windowModel().pressPrimary();
    save(*delegate.window(), u"onboarding-finish"_s);
}

void featuresPages() {
    {
        Scene scene;
        scene.launch();
        showWholePage(scene.window());
        save(scene.window(), u"features-all-off"_s);
    }
    {
        // Switched on while the permission was never asked for, then waiting for it.
        Scene scene;
        scene.enable("finder-cut");
        scene.enable("clipboard-history");
        scene.launch();
        scene.model().setPage(AppModel::Page::category(u"files"_s));
        save(scene.window(), u"features-files-permission-not-requested"_s);
        scene.model().grantAccessibility();
        save(scene.window(), u"features-files-permission-waiting"_s);
        scene.environment->trusted = true;
        scene.host.scheduler->advance(1.0);
        save(scene.window(), u"features-files-permission-granted"_s);
    }
    {
        Scene scene;
        scene.enable("finder-keys");
        scene.enable("clipboard-history");
        scene.enable("app-volume");
        scene.environment->trusted = true;
        scene.launch();
        scene.finderKeys->startBehaviour = test::RecordingFeature::StartBehaviour::throws;
        scene.model().controller().stopAll();
        scene.model().systemSettings().refresh();
        scene.model().setKeyEnabled(false, FinderKey::f2);
        scene.model().publishFeatureStates();
        showWholePage(scene.window());
        save(scene.window(), u"features-all-running-one-failed"_s);
        scene.model().setPage(AppModel::Page::category(u"sound"_s));
        showWholePage(scene.window());
        save(scene.window(), u"features-sound"_s);
    }
    {
        Scene scene;
        scene.enable("clipboard-history");
        scene.launch();
        scene.host.advance(1.0);
        scene.host.pasteboard->copy({{{u"public.utf8-plain-text"_s, QByteArray("texto")}}});
        scene.host.advance(0.5);
        scene.host.files->failUnder(test::MemoryClipboardHost::root + u"/index.json"_s);
        scene.model().setFeatureEnabled(false, u"clipboard-history"_s);
        scene.model().setPage(AppModel::Page::category(u"clipboard"_s));
        save(scene.window(), u"features-clipboard-unsaved-changes"_s);
    }
}

void settingsPages() {
    {
        Scene scene;
        scene.launch();
        scene.model().setPage(AppModel::Page::settings());
        scene.window().resize(780, 900);
        save(scene.window(), u"settings-default"_s);
    }
    {
        Scene scene;
        scene.environment->login = LoginState::requiresApproval;
        scene.launch();
        scene.host.clock->setNow(Date::fromQDateTime(
            QDateTime(QDate(2024, 5, 6), QTime(9, 8, 7), QTimeZone::systemTimeZone())));
        scene.model().setPage(AppModel::Page::settings());
        scene.model().grantAccessibility();
        scene.model().checkPermission();
        scene.window().resize(780, 1000);
        save(scene.window(), u"settings-approval-waiting-checked"_s);
    }
    {
        Scene scene;
        scene.environment->trusted = true;
        scene.environment->login = LoginState::unavailable;
        scene.launch();
        scene.model().setPage(AppModel::Page::settings());
        scene.model().systemSettings().setStartAtLogin(true);
        scene.window().resize(780, 900);
        save(scene.window(), u"settings-granted-login-unavailable"_s);
    }
}

void menuAndAbout() {
    Scene scene;
    scene.enable("clipboard-history");
    AppDelegate& delegate = scene.launch();
    QMenu* menu = delegate.statusMenu();
    Q_EMIT menu->aboutToShow();
    menu->adjustSize();
    save(*menu, u"status-menu-history-running"_s);
    delegate.toggleHistoryPause();
    Q_EMIT menu->aboutToShow();
    menu->adjustSize();
    save(*menu, u"status-menu-history-paused"_s);

    QMessageBox box;
    box.setWindowTitle(u"Acerca de Vellomira"_s);
    box.setIconPixmap(SymbolIcons::applicationIcon().pixmap(64, 64));
    box.setText(u"<b>Vellomira</b><br>0.1.0 (1)"_s);
    box.setInformativeText(StatusMenuModel::aboutCredits());
    box.show();
    save(box, u"about"_s);
}

} // namespace
} // namespace vellomira

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    vellomira::directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"screenshots"_s;
    QDir().mkpath(vellomira::directory);
    vellomira::onboarding();
    vellomira::featuresPages();
    vellomira::settingsPages();
    vellomira::menuAndAbout();
    std::printf("%d pictures in %s\n", vellomira::written, qPrintable(vellomira::directory));
    return vellomira::written > 0 ? 0 : 1;
}
