#include "App/AppDelegate.h"

#include "App/AppLaunchPolicy.h"
#include "App/AppVersion.h"
#include "App/AppVolume/AppVolumeKeysSettingsModel.h"
#include "App/AppVolume/AppVolumeSettingsBlock.h"
#include "App/AppVolume/VolumePanel.h"
#include "App/ButtonAccessible.h"
#include "App/ClipboardHistory/ClipboardHistorySettingsView.h"
#include "App/ClipboardHistory/HistoryPanel.h"
#include "App/ClipboardHistory/HistoryPanelWindow.h"
#include "App/FeatureCatalog.h"
#include "App/MainWindow.h"
#include "App/PanelWiring.h"
#include "App/SymbolIcons.h"
#include "Features/AppVolume/AppVolumeURL.h"
#include "Host/Launcher.h"
#include "Host/SessionEvents.h"
#include "Platform/AppVolume/AppVolumeFeature.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/KeyboardLayout.h"
#include "Platform/SessionLifecycle.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace vellomira {

namespace {

// No updater exists in this program (updates come from the package manager).
constexpr bool hasUpdater = false;

} // namespace

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      updateSettings_(std::make_unique<UpdateSettings>()) {
    // Before any window of the program is made: a button keeps the element it first had.
    ButtonAccessible::install();
    model_ =
        std::make_unique<AppModel>(*services_.defaults, services_.features, *services_.environment,
                                   *services_.scheduler, *services_.clock, catalog());
    requestQuit = [] { QCoreApplication::quit(); };
    showAbout = [](const QString& version, const QString& credits) {
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Acerca de Vellomira"));
        box.setIconPixmap(SymbolIcons::applicationIcon().pixmap(64, 64));
        box.setText(QStringLiteral("<b>Vellomira</b><br>") + version.toHtmlEscaped());
        box.setInformativeText(credits);
        box.exec();
    };
    showUnsavedAtQuit = [](const QStringList& titles) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Vellomira"),
                        QStringLiteral("No se pudieron guardar los últimos cambios."));
        box.setInformativeText(
            QStringLiteral("Vellomira volvió a intentarlo al salir y no pudo escribirlos en el "
                           "disco. Se perderán los cambios recientes de: ") +
            titles.join(QStringLiteral(", ")) +
            QStringLiteral(". Comprueba que queda espacio libre y que tu carpeta personal se "
                           "puede escribir."));
        box.exec();
    };
    if (const std::shared_ptr<Launcher> launcher = services_.historyPanel.launcher) {
        model_->openURL = [launcher](const QUrl& url) { return launcher->open(url); };
    }
    connectClipboardHistory();
    connectAppVolume();
    if (services_.keyboardLayout) {
        layoutObservation_ = services_.keyboardLayout->observeChanges([this] { relabel(); });
    }
}

QList<FeaturePresentation> AppDelegate::catalog() const {
    if (const std::shared_ptr<KeyboardLayoutService> layout = services_.keyboardLayout) {
        return FeatureCatalog::entries(
            [layout](const HotKeyCombo& combo) { return KeyboardLayout::label(*layout, combo); });
    }
    return FeatureCatalog::entries();
}

void AppDelegate::relabel() {
    model_->updateCatalog(catalog());
    // An open tray menu keeps its items, their titles named anew; a closed one is made again
    // when it opens.
    if (statusMenu_ && statusMenu_->isVisible()) {
        const QList<StatusMenuModel::Item> items = StatusMenuModel::dynamicItems(menuState());
        QList<QAction*> dynamic;
        for (QAction* action : statusMenu_->actions()) {
            const int tag = action->data().toInt();
            if (tag == StatusMenuModel::clipboardTag || tag == StatusMenuModel::mixerTag) {
                dynamic.append(action);
            }
        }
        if (dynamic.size() == items.size()) {
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (!items[i].isSeparator && dynamic[i]->text() != items[i].title) {
                    dynamic[i]->setText(items[i].title);
                }
            }
        }
    }
}

AppDelegate::~AppDelegate() {
    applicationWillTerminate();
    delete window_;
}

void AppDelegate::connectClipboardHistory() {
    auto* feature = qobject_cast<ClipboardHistoryFeature*>(dynamic_cast<QObject*>(
        model_->controller().registry().feature(ClipboardHistoryFeature::featureID)));
    if (feature == nullptr) {
        return;
    }
    clipboardFeature_ = feature;
    ownHotKeys_.add(ClipboardSettingsModel::hotKeyID, ClipboardSettingsModel::openHistoryTitle,
                    [feature = QPointer(feature)]() -> std::optional<HotKeyCombo> {
                        const ClipboardHistoryFeature* live = feature.data();
                        return live ? live->settings().hotKey : std::nullopt;
                    });
    HistoryPanelHosts hosts = services_.historyPanel;
    hosts.scheduler = hosts.scheduler ? hosts.scheduler : services_.scheduler;
    hosts.clock = hosts.clock ? hosts.clock : services_.clock;
    hosts.defaults = hosts.defaults ? hosts.defaults : services_.defaults;
    if (!hosts.announcer || !hosts.launcher || !hosts.screens || !hosts.applications ||
        !hosts.preview || !hosts.sound || !hosts.workQueues) {
        return;
    }
    const PanelIcons icons{[](const QString& symbol, const QColor& color) {
        return SymbolIcons::icon(symbol, color);
    }};
    historyPanel_ = std::make_unique<HistoryPanel>(*feature, std::move(hosts), icons);
    HistoryPanelController& controller = historyPanel_->controller();
    const QPointer<AppDelegate> self(this);
    // The panel's settings lead to the utility's own settings block, where its hot key is
    // recorded: the program's settings page has nothing of the history's.
    controller.onOpenSettings = [self] {
        if (AppDelegate* delegate = self.data()) {
            delegate->openWindow();
            delegate->window_->revealFeature(ClipboardHistoryFeature::featureID);
        }
    };
    controller.onGrantAccessibility = [self] {
        if (AppDelegate* delegate = self.data()) {
            delegate->model_->grantAccessibility();
        }
    };
    const QPointer<HistoryPanelController> panel(&controller);
    model_->onOpenHistory = [panel] {
        if (HistoryPanelController* history = panel.data()) {
            history->show();
        }
    };
    feature->onHotKey = [panel] {
        if (HistoryPanelController* history = panel.data()) {
            PanelWiring::toggle(*history);
        }
    };
    PanelWiring::hideUnlessRunning(*model_, ClipboardHistoryFeature::featureID, &controller);

    ClipboardPanelFeature& panelFeature = historyPanel_->feature();
    HotKeys* hotKeys = services_.hotKeys.get();
    const OwnHotKeys* ownHotKeys = &ownHotKeys_;
    blocks_.add(
        ClipboardHistoryFeature::featureID,
        [&panelFeature, hotKeys, ownHotKeys,
         icons](const SettingsBlockContext& context) -> QWidget* {
            if (dynamic_cast<ClipboardHistoryFeature*>(context.feature) == nullptr) {
                return nullptr;
            }
            return new ClipboardHistorySettingsView(
                panelFeature, context.isRunning, context.accessibilityGranted,
                context.onGrantAccessibility, context.onOpenPanel, hotKeys, ownHotKeys, icons);
        },
        [](QWidget* block, const SettingsBlockContext& context) {
            if (auto* view = qobject_cast<ClipboardHistorySettingsView*>(block)) {
                view->model().setRunning(context.isRunning);
                view->model().setAccessibilityGranted(context.accessibilityGranted);
            }
        });
}

AppVolumeFeature* AppDelegate::appVolumeFeature() const {
    return qobject_cast<AppVolumeFeature*>(
        dynamic_cast<QObject*>(model_->controller().registry().feature(AppModel::appVolumeID)));
}

void AppDelegate::connectAppVolume() {
    AppVolumeFeature* feature = appVolumeFeature();
    if (feature == nullptr) {
        return;
    }
    const PanelIcons icons{[](const QString& symbol, const QColor& color) {
        return SymbolIcons::icon(symbol, color);
    }};
    AppVolumeKeysSettingsModel::addHotKeys(ownHotKeys_, *feature);
    // The mixer's settings views, in its row of the features page.
    HotKeys* hotKeys = services_.hotKeys.get();
    const OwnHotKeys* ownHotKeys = &ownHotKeys_;
    blocks_.add(
        AppModel::appVolumeID,
        [hotKeys, ownHotKeys, icons](const SettingsBlockContext& context) -> QWidget* {
            auto* mixer = qobject_cast<AppVolumeFeature*>(dynamic_cast<QObject*>(context.feature));
            return mixer ? new AppVolumeSettingsBlock(*mixer, hotKeys, ownHotKeys, icons) : nullptr;
        });

    // The mixer panel.
    VolumePanelHosts hosts = services_.volumePanel;
    hosts.scheduler = hosts.scheduler ? hosts.scheduler : services_.scheduler;
    hosts.screens = hosts.screens ? hosts.screens : services_.historyPanel.screens;
    if (!hosts.screens || !hosts.scheduler) {
        return;
    }
    volumePanel_ = std::make_unique<VolumePanelController>(
        *feature, hosts, [pasteboard = hosts.pasteboard, icons](VolumePanelController& controller) {
            return std::make_unique<VolumePanel>(controller, pasteboard, icons);
        });
    VolumePanelController& controller = *volumePanel_;
    const QPointer<AppDelegate> self(this);
    // As with the history: the mixer's options are in its own row, on the "sound" page.
    controller.setOnOpenSettings([self] {
        if (AppDelegate* delegate = self.data()) {
            delegate->model_->setPage(AppModel::Page::category(QStringLiteral("sound")));
            delegate->openWindow();
            delegate->window_->revealFeature(AppModel::appVolumeID);
        }
    });
    const QPointer<VolumePanelController> panel(&controller);
    const auto show = [panel] {
        if (VolumePanelController* mixer = panel.data()) {
            mixer->show();
        }
    };
    feature->onHotKey = [panel] {
        if (VolumePanelController* mixer = panel.data()) {
            PanelWiring::toggle(*mixer);
        }
    };
    feature->onNeedsPanel = show;
    model_->onOpenAppVolume = show;
    PanelWiring::hideUnlessRunning(*model_, AppModel::appVolumeID, &controller);
}

void AppDelegate::applicationDidFinishLaunching(bool isLoginItem) {
    // Builds of this program update through the package manager and link no updater, so
    // whatever the bundle's update configuration (UpdateConfiguration) says, none is made here.
    installMenu();
    if (services_.sessionEvents) {
        services_.sessionEvents->observe(SessionLifecycle::notifications(),
                                         [self = QPointer<AppDelegate>(this)](const QString& name) {
                                             if (AppDelegate* delegate = self.data()) {
                                                 delegate->sessionChanged(name);
                                             }
                                         });
    }
    const bool onboarded = model_->preferences().hasCompletedOnboarding();
    const bool opens = AppLaunchPolicy::shouldOpenWindow(
        onboarded, isLoginItem, services_.bundle.string(BundleInfo::versionKey),
        *services_.defaults);
    if (opens || (!services_.hasStatusArea && !isLoginItem)) {
        openWindow();
    } else {
        model_->systemSettings().refresh();
        model_->publishFeatureStates();
    }
    if (services_.releaseMemory) {
        services_.releaseMemory();
    }
}

void AppDelegate::openURLs(const QStringList& urls) {
    // Looked up each time: the delegate holds no reference of its own to the mixer.
    AppVolumeFeature* mixer = appVolumeFeature();
    if (mixer == nullptr) {
        return;
    }
    for (const QString& url : urls) {
        if (const std::optional<AppVolumeURLCommand> command = AppVolumeURL::parse(url)) {
            mixer->handle(*command);
        }
    }
}

void AppDelegate::applicationDidBecomeActive() {
    model_->systemSettings().refresh();
    model_->publishFeatureStates();
}

void AppDelegate::reopen() {
    openWindow();
}

void AppDelegate::sessionChanged(const QString& notification) {
    const std::optional<SessionLifecycle::Action> action = SessionLifecycle::action(notification);
    if (!action) {
        return;
    }
    switch (*action) {
    case SessionLifecycle::Action::resume:
        model_->systemSettings().refresh();
        break;
    case SessionLifecycle::Action::suspend:
        if (!SessionLifecycle::suspendKeepsLevels(notification)) {
            model_->controller().stopAll();
            break;
        }
        // The mixer runs on for its levels, mutes and outputs; its panel goes as the others' do.
        if (volumePanel_) {
            volumePanel_->hide();
        }
        model_->controller().stopAll({AppModel::appVolumeID});
        break;
    }
    model_->publishFeatureStates();
    if (*action == SessionLifecycle::Action::resume && services_.releaseMemory) {
        services_.releaseMemory();
    }
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_) {
        return;
    }
    terminated_ = true;
    if (historyPanel_) {
        historyPanel_->controller().hide();
    }
    if (volumePanel_) {
        volumePanel_->hide();
    }
    model_->controller().stopAll();
    model_->publishFeatureStates();
    // A history that could not be written when its utility stopped is tried once more; what
    // still fails is told before the program exits rather than lost without a word.
    const QStringList unsaved = model_->saveUnsavedChanges();
    if (!unsaved.isEmpty() && showUnsavedAtQuit) {
        showUnsavedAtQuit(unsaved);
    }
    if (services_.sessionEvents) {
        services_.sessionEvents->observe({}, {});
    }
    if (statusItem_) {
        statusItem_->hide();
        statusItem_.reset();
    }
}

void AppDelegate::openWindow() {
    // Read before a first window is made, so that it is built once with what they say instead
    // of being built and then rebuilt for each.
    model_->systemSettings().refresh();
    model_->publishFeatureStates();
    if (!window_) {
        window_ = new MainWindow(*model_, *updateSettings_, services_.bundle, blocks_);
        window_->setMenuBar(makeMainMenu());
    }
    if (window_->isMinimized()) {
        window_->showNormal();
    }
    window_->showAgain();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::openSettings() {
    model_->setPage(AppModel::Page::settings());
    openWindow();
}

void AppDelegate::about() {
    if (showAbout) {
        showAbout(AppVersion::description(services_.bundle.info), StatusMenuModel::aboutCredits());
    }
}

void AppDelegate::quit() {
    if (requestQuit) {
        requestQuit();
    }
}

void AppDelegate::openHistory() {
    if (model_->onOpenHistory) {
        model_->onOpenHistory();
    }
}

void AppDelegate::openVolume() {
    if (model_->onOpenAppVolume) {
        model_->onOpenAppVolume();
    }
}

void AppDelegate::toggleHistoryPause() {
    if (ClipboardHistoryFeature* feature = clipboardFeature_.data()) {
        feature->setPaused(!feature->isPaused());
    }
}

StatusMenuModel::State AppDelegate::menuState() const {
    StatusMenuModel::State state;
    const ClipboardHistoryFeature* feature = clipboardFeature_.data();
    if (feature != nullptr && feature->isRunning()) {
        StatusMenuModel::State::Clipboard clipboard;
        clipboard.isPaused = feature->isPaused();
        if (const std::optional<HotKeyCombo>& combo = feature->settings().hotKey) {
            clipboard.hotKeyLabel = feature->label(*combo);
        }
        state.clipboard = clipboard;
    }
    // Its item opens the mixer's panel, so it shows only where the program has one.
    const AppVolumeFeature* mixer = appVolumeFeature();
    if (mixer != nullptr && mixer->isRunning() && model_->onOpenAppVolume) {
        StatusMenuModel::State::Mixer entry;
        if (mixer->hotKeyStatus() == HotKeyStatus::registered()) {
            entry.shortcutLabel = mixer->shortcutLabel();
        }
        state.mixer = entry;
    }
    return state;
}

QAction* AppDelegate::addMenuItem(QMenu* menu, const StatusMenuModel::Item& item) {
    QAction* action = item.isSeparator ? menu->addSeparator() : menu->addAction(item.title);
    action->setEnabled(item.isEnabled);
    action->setData(item.tag);
    if (!item.key.isEmpty()) {
        action->setShortcut(QKeySequence(Qt::CTRL | QKeySequence(item.key)[0].key()));
    }
    if (item.action != StatusMenuModel::Action::none) {
        connect(action, &QAction::triggered, this, [this, kind = item.action] { perform(kind); });
    }
    return action;
}

void AppDelegate::perform(StatusMenuModel::Action action) {
    switch (action) {
    case StatusMenuModel::Action::none:
    case StatusMenuModel::Action::checkForUpdates:
        break;
    case StatusMenuModel::Action::openWindow:
        openWindow();
        break;
    case StatusMenuModel::Action::openSettings:
        openSettings();
        break;
    case StatusMenuModel::Action::about:
        about();
        break;
    case StatusMenuModel::Action::quit:
        quit();
        break;
    case StatusMenuModel::Action::openHistory:
        openHistory();
        break;
    case StatusMenuModel::Action::toggleHistoryPause:
        toggleHistoryPause();
        break;
    case StatusMenuModel::Action::openVolume:
        openVolume();
        break;
    }
}

void AppDelegate::installMenu() {
    statusMenu_ = std::make_unique<QMenu>();
    for (const StatusMenuModel::Item& item : StatusMenuModel::fixedItems(hasUpdater)) {
        addMenuItem(statusMenu_.get(), item);
    }
    statusItem_ = std::make_unique<QSystemTrayIcon>(SymbolIcons::statusItemIcon());
    statusItem_->setToolTip(QStringLiteral("Vellomira"));
    statusItem_->setContextMenu(statusMenu_.get());
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A left click on a tray without menus of its own opens the window.
                if (reason == QSystemTrayIcon::Trigger) {
                    openWindow();
                }
            });
    statusItem_->show();

    connect(statusMenu_.get(), &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);
}

QMenuBar* AppDelegate::makeMainMenu() {
    // Made with the window, not at launch: a menu bar is a widget, and the first widget costs
    // the start its style and fonts.
    auto* bar = new QMenuBar();
    // Every menu and item has an Alt+letter access key, as on the desktop's other programs.
    const QStringList menus = StatusMenuModel::withAccessKeys(
        {QStringLiteral("Vellomira"), QStringLiteral("Archivo"), QStringLiteral("Ventana")});
    // The application menu is a copy of the fixed items, never the dynamic ones.
    QMenu* application = bar->addMenu(menus[0]);
    QList<StatusMenuModel::Item> items = StatusMenuModel::fixedItems(hasUpdater);
    QStringList titles;
    for (const StatusMenuModel::Item& item : std::as_const(items)) {
        titles.append(item.title);
    }
    titles = StatusMenuModel::withAccessKeys(titles);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].isSeparator) {
            items[i].title = titles[i];
        }
        addMenuItem(application, items[i]);
    }
    QMenu* file = bar->addMenu(menus[1]);
    QAction* close =
        file->addAction(StatusMenuModel::withAccessKeys({QStringLiteral("Cerrar ventana")})[0]);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, this, [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->close();
        }
    });
    QMenu* windows = bar->addMenu(menus[2]);
    QAction* minimize =
        windows->addAction(StatusMenuModel::withAccessKeys({QStringLiteral("Minimizar")})[0]);
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize, &QAction::triggered, this, [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->showMinimized();
        }
    });
    return bar;
}

void AppDelegate::menuNeedsUpdate() {
    if (!statusMenu_) {
        return;
    }
    for (QAction* action : statusMenu_->actions()) {
        const int tag = action->data().toInt();
        if (tag == StatusMenuModel::clipboardTag || tag == StatusMenuModel::mixerTag) {
            statusMenu_->removeAction(action);
            action->deleteLater();
        }
    }
    const QList<StatusMenuModel::Item> items = StatusMenuModel::dynamicItems(menuState());
    for (qsizetype i = 0; i < items.size(); ++i) {
        QMenu scratch;
        QAction* action = addMenuItem(&scratch, items[i]);
        scratch.removeAction(action);
        action->setParent(statusMenu_.get());
        const QList<QAction*> actions = statusMenu_->actions();
        const qsizetype position = std::min(actions.size(), i + 3);
        statusMenu_->insertAction(position < actions.size() ? actions[position] : nullptr, action);
    }
}

} // namespace vellomira
