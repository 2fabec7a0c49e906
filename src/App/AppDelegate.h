#pragma once

#include "App/AppModel.h"
#include "App/AppVolume/VolumePanelController.h"
#include "App/BundleInfo.h"
#include "App/ClipboardHistory/HistoryPanelController.h"
#include "App/ClipboardHistory/OwnHotKeys.h"
#include "App/MainWindow.h"
#include "App/SettingsBlocks.h"
#include "App/StatusMenuModel.h"
#include "App/UpdateSettings.h"
#include "Host/KeyboardLayoutService.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;

namespace vellomira {

class AppVolumeFeature;
class ClipboardHistoryFeature;
class Clock;
class HistoryPanel;
class HotKeys;

class Scheduler;
class SessionEvents;
class SystemEnvironment;
class UserDefaults;

// Owns everything that lives as long as the program: the app model, the status item and its
// menu, the main window and the panels' wiring. It runs the launch, opened URLs, activation,
// reopening, session changes and the shut-down. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // The services the program entry picked.
    struct Services {
        std::shared_ptr<UserDefaults> defaults;
        FeatureBuilder features;
        std::shared_ptr<SystemEnvironment> environment;
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<SessionEvents> sessionEvents;
        BundleInfo bundle;
        // Whether the desktop shows status items; without one the window opens at every launch
        // so the program is never out of reach.
        bool hasStatusArea = true;
        // The history panel's services; without screens, a preview window and the rest the
        // program has no history panel. Scheduler, clock and defaults default to those above.
        HistoryPanelHosts historyPanel;
        // The mixer panel's services; without screens the program has no mixer panel. The
        // scheduler and the screens default to the history panel's.
        VolumePanelHosts volumePanel;
        // The global hot keys the clipboard utility registers with, which the hot-key recorder
        // suspends while it records.
        std::shared_ptr<HotKeys> hotKeys;
        // The keyboard layout the utilities label their hot keys with; the texts of the
        // features page name the same keys. Without one they read as on a US keyboard.
        std::shared_ptr<KeyboardLayoutService> keyboardLayout;
        // Hands memory that was freed back to the system, after steps that load much and free
        // most of it (a launch or a wake that loads the history); empty does nothing.
        std::function<void()> releaseMemory;
    };

    // Builds the app model, which starts the switched-on features, and wires the panels.
    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching(bool isLoginItem);
    // URLs of the program's scheme, as given: the mixer, when registered, runs the ones that
    // parse, in order.
    void openURLs(const QStringList& urls);
    void applicationDidBecomeActive();
    // The program was started again while running.
    void reopen();
    void sessionChanged(const QString& notification);
    void applicationWillTerminate();
    void openWindow();

    // The status menu's actions.
    void openSettings();
    void about();
    void quit();
    void openHistory();
    void openVolume();
    void toggleHistoryPause();
    // Rebuilds the dynamic items of the status menu; called just before it opens.
    void menuNeedsUpdate();
    StatusMenuModel::State menuState() const;

    AppModel& model() { return *model_; }
    UpdateSettings& updateSettings() { return *updateSettings_; }
    SettingsBlocks& settingsBlocks() { return blocks_; }
    MainWindow* window() const { return window_; }
    QMenu* statusMenu() const { return statusMenu_.get(); }
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    ClipboardHistoryFeature* clipboardFeature() const { return clipboardFeature_; }
    HistoryPanel* historyPanel() const { return historyPanel_.get(); }
    VolumePanelController* volumePanel() const { return volumePanel_.get(); }

    // Shows the about box; the program's default draws a message box.
    std::function<void(const QString& version, const QString& credits)> showAbout;
    // Asks the application to end; the shut-down sequence follows from it.
    std::function<void()> requestQuit;
    // Tells the user, before the program exits, which utilities could not save their changes.
    std::function<void(const QStringList& titles)> showUnsavedAtQuit;

private:
    void connectClipboardHistory();
    void connectAppVolume();
    // The mixer as registered; null when the registry holds none of its kind.
    AppVolumeFeature* appVolumeFeature() const;
    void installMenu();
    QMenuBar* makeMainMenu();
    QAction* addMenuItem(QMenu* menu, const StatusMenuModel::Item& item);
    void perform(StatusMenuModel::Action action);
    // The texts that name hot keys, read again after a change of keyboard layout.
    void relabel();
    QList<FeaturePresentation> catalog() const;

    Services services_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<UpdateSettings> updateSettings_;
    SettingsBlocks blocks_;
    // Every hot key of the utilities, for the recorders of their settings blocks.
    OwnHotKeys ownHotKeys_;
    QPointer<ClipboardHistoryFeature> clipboardFeature_;
    std::unique_ptr<HistoryPanel> historyPanel_;
    std::unique_ptr<VolumePanelController> volumePanel_;
    std::unique_ptr<QMenu> statusMenu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    QPointer<MainWindow> window_;
    std::unique_ptr<KeyboardLayoutService::Observation> layoutObservation_;
    bool terminated_ = false;
};

} // namespace vellomira
