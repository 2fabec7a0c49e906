#pragma once

#include "App/ClipboardHistory/HistorySidebarModel.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QScrollArea>

class QVBoxLayout;

namespace vellomira {

class HistoryPanelModel;
class SidebarButton;
class TileImages;

// The panel's section chooser: the whole history, the favourites, the user lists (each a drop
// target for dragged tiles, with a menu to rename or delete it, and a name field while it is
// renamed), the source applications and the kinds. Its rows come from the sidebar model and are
// rebuilt only when they change, so a name being typed is never interrupted.
class HistorySidebarView final : public QScrollArea {
    Q_OBJECT

public:
    HistorySidebarView(HistoryPanelModel& model, TileImages& images, PanelIcons icons,
                       QWidget* parent = nullptr);

    HistorySidebarModel& sidebar() { return sidebar_; }
    // The rows' widgets in order; headers are labels, list names being edited line edits.
    QList<QWidget*> rowWidgets() const;

    // Brings the rows up to date now.
    void refresh();

private:
    void scheduleRefresh();
    void rebuild(const QList<HistorySidebarModel::Row>& rows);
    QWidget* makeRow(const HistorySidebarModel::Row& row);

    HistoryPanelModel& model_;
    HistorySidebarModel sidebar_;
    TileImages& images_;
    PanelIcons icons_;
    QWidget* content_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QList<QWidget*> rowWidgets_;
    QStringList signature_;
    bool refreshPending_ = false;
};

} // namespace vellomira
