#include "App/ClipboardHistory/SidebarListRow.h"

#include "App/ClipboardHistory/HistoryDragData.h"
#include "App/ClipboardHistory/HistorySidebarModel.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QPointer>

namespace vellomira {

SidebarListRow::SidebarListRow(HistorySidebarModel& sidebar, const QUuid& listID,
                               const QString& title, PanelIcons icons, QWidget* parent)
    : SidebarButton(title, QStringLiteral("list.bullet"), std::move(icons), parent),
      sidebar_(sidebar), listID_(listID) {
    setAcceptDrops(true);
}

void SidebarListRow::rename() {
    sidebar_.rename(listID_);
}

void SidebarListRow::deleteList() {
    sidebar_.deleteList(listID_);
}

void SidebarListRow::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<SidebarListRow> row(this);
    // Queued: either choice rebuilds the sidebar, and with it this row and its menu.
    menu->addAction(
        HistorySidebarModel::renameTitle, this,
        [row] {
            if (row) {
                row->rename();
            }
        },
        Qt::QueuedConnection);
    QAction* remove = menu->addAction(
        HistorySidebarModel::deleteListTitle, this,
        [row] {
            if (row) {
                row->deleteList();
            }
        },
        Qt::QueuedConnection);
    remove->setProperty("destructive", true);
    menu->popup(event->globalPos());
}

void SidebarListRow::dragEnterEvent(QDragEnterEvent* event) {
    // Only tiles of the panel itself land on a list.
    if (HistoryDragData::carriesEntries(event->mimeData())) {
        setDropTarget(true);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SidebarListRow::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget(false);
    SidebarButton::dragLeaveEvent(event);
}

void SidebarListRow::dropEvent(QDropEvent* event) {
    setDropTarget(false);
    if (sidebar_.drop(HistoryDragData::droppedItems(event->mimeData()), listID_)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

} // namespace vellomira
