#pragma once

#include "App/ClipboardHistory/HistoryPanelViewModel.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QWidget>

class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vellomira {

class HistoryGridView;
class HistoryPanelModel;
class HistorySearchField;
class HistorySidebarView;
class TileImages;

// The whole content of the history panel: the toolbar with the search field, the sidebar, the
// grid or the empty state in its place, and the status area. It keeps nothing of its own: it
// shows the panel model and the feature and hands every action to one of them.
class HistoryPanelView final : public QWidget {
    Q_OBJECT

public:
    HistoryPanelView(HistoryPanelModel& model, TileImages& images, PanelIcons icons,
                     QWidget* parent = nullptr);

    HistoryPanelViewModel& viewModel() { return view_; }
    HistoryGridView* grid() const { return grid_; }
    HistorySidebarView* sidebar() const { return sidebar_; }
    HistorySearchField* searchField() const { return search_; }
    QToolButton* sidebarButton() const { return sidebarButton_; }
    QToolButton* keepOnTopButton() const { return keepOnTopButton_; }
    QToolButton* viewOptionsButton() const { return viewOptions_; }
    // The empty state's title and message labels, and the status area (hidden while it has no
    // row).
    QLabel* emptyTitle() const { return emptyTitle_; }
    QLabel* emptyMessage() const { return emptyMessage_; }
    QWidget* statusArea() const { return statusArea_; }
    // The label that shows the status message, which announcements read.
    QLabel* messageLabel() const { return messageLabel_; }

private:
    QWidget* makeToolbar();
    QMenu* makeViewOptions();
    void refreshToolbar();
    void refreshBody();
    void refreshStatus();

    HistoryPanelModel& model_;
    HistoryPanelViewModel view_;
    TileImages& images_;
    PanelIcons icons_;
    QToolButton* sidebarButton_ = nullptr;
    HistorySearchField* search_ = nullptr;
    QToolButton* keepOnTopButton_ = nullptr;
    QToolButton* viewOptions_ = nullptr;
    HistorySidebarView* sidebar_ = nullptr;
    QWidget* sidebarDivider_ = nullptr;
    QStackedWidget* body_ = nullptr;
    HistoryGridView* grid_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptySymbol_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyMessage_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* statusArea_ = nullptr;
    QWidget* statusBox_ = nullptr;
    QWidget* statusRows_ = nullptr;
    QLabel* messageLabel_ = nullptr;
};

} // namespace vellomira
