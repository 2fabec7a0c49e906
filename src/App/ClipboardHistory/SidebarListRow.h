#pragma once

#include "App/ClipboardHistory/SidebarButton.h"

#include <QUuid>

namespace vellomira {

class HistorySidebarModel;

// The row of one user list: it shows the list, takes tiles dropped on it, and offers renaming
// and deleting in its context menu and to assistive technologies.
class SidebarListRow final : public SidebarButton {
    Q_OBJECT

public:
    SidebarListRow(HistorySidebarModel& sidebar, const QUuid& listID, const QString& title,
                   PanelIcons icons, QWidget* parent = nullptr);

    const QUuid& listID() const { return listID_; }
    void rename();
    void deleteList();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    HistorySidebarModel& sidebar_;
    QUuid listID_;
};

} // namespace vellomira
