#pragma once

#include "App/BundleInfo.h"
#include "App/MainWindowModel.h"
#include "App/SettingsBlocks.h"
#include "App/UpdateSettings.h"

#include <QMainWindow>
#include <QRect>
#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace vellomira {

class FeaturesPage;
class SettingsPage;
class WelcomeView;

// The program's one regular window: the onboarding until it is complete, then a sidebar of
// pages beside the features page or the settings page. Made once and reused; closing it only
// hides it.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(AppModel& model, UpdateSettings& updates, BundleInfo bundle,
               const SettingsBlocks& blocks, QWidget* parent = nullptr);

    MainWindowModel& windowModel() { return window_; }
    QListWidget* sidebar() const { return sidebar_; }
    QAction* sidebarToggle() const { return sidebarToggle_; }
    WelcomeView* welcomeView() const { return welcome_; }
    FeaturesPage* featuresPage() const { return features_; }
    SettingsPage* settingsPage() const { return settings_; }
    QLabel* pageTitle() const { return title_; }

    // Shows the features page of the utility's category and scrolls its card into view.
    void revealFeature(const QString& featureID);
    // Shows the window where it was when it was closed, at the size it had then, or centred
    // at its first showing; always within the visible frame of its screen. A window still open
    // stays where it is, moved back within that frame where it no longer lies in it.
    void showAgain();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Where a hidden window opens: where it was (`kept`) or centred, moved onto the screen.
    void place(bool kept);
    void showContent();
    void fillSidebar();
    void showPage();

    AppModel& model_;
    MainWindowModel window_;
    QStackedWidget* stack_;
    WelcomeView* welcome_;
    QSplitter* split_;
    QListWidget* sidebar_;
    QLabel* title_;
    QStackedWidget* pages_;
    FeaturesPage* features_;
    SettingsPage* settings_;
    QAction* sidebarToggle_;
    QToolBar* toolbar_ = nullptr;
    QScrollArea* featuresArea_ = nullptr;
    // What the sidebar was filled from: a refresh with the same rows leaves it alone.
    QList<MainWindowModel::SidebarRow> sidebarRows_;
    // Where it was when it was last closed, and whether it filled the screen.
    std::optional<QRect> closedFrame_;
    bool closedMaximized_ = false;
};

} // namespace vellomira
