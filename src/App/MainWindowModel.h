#pragma once

#include "App/AppModel.h"

#include <QList>
#include <QString>

namespace vellomira {

// The rules of the main window: the onboarding's two steps and their buttons, the sidebar's
// rows and selection, and the sidebar toggle. Keeps no state but the window's two view values
// (whether the sidebar shows, and which help texts are open).
class MainWindowModel {
public:
    struct SidebarRow {
        QString title;
        QString symbol;
        AppModel::Page page;
        // The header of the section the row opens, empty for none.
        QString sectionHeader;
        friend bool operator==(const SidebarRow&, const SidebarRow&) = default;
    };

    struct WelcomeContent {
        QString title;
        QString body;
        // The welcome step's secondary text, or the finish step's two notes with their symbols.
        QList<std::pair<QString, QString>> notes;
        bool showsAppIcon = false;
        bool showsBack = false;
        QString primaryTitle;
    };

    explicit MainWindowModel(AppModel& model) : model_(model) {}

    bool showsWelcome() const { return model_.welcomeStep() != AppModel::WelcomeStep::completed; }
    WelcomeContent welcome() const;
    void pressPrimary();
    void pressBack();

    QList<SidebarRow> sidebarRows() const;
    int selectedRow() const;
    // Selecting nothing keeps the current page.
    void select(int row);

    bool isSidebarVisible() const { return sidebarVisible_; }
    QString sidebarToggleTitle() const;
    void toggleSidebar() { sidebarVisible_ = !sidebarVisible_; }

    bool isHelpExpanded(const QString& id) const { return expandedHelp_.value(id, false); }
    void toggleHelp(const QString& id) { expandedHelp_[id] = !isHelpExpanded(id); }

private:
    AppModel& model_;
    bool sidebarVisible_ = true;
    QHash<QString, bool> expandedHelp_;
};

} // namespace vellomira
