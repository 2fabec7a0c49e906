#include "App/ClipboardHistory/SidebarListRowAccessible.h"

#include "App/ClipboardHistory/HistorySidebarModel.h"
#include "App/ClipboardHistory/SidebarListRow.h"

#include <QPointer>

namespace vellomira {

SidebarListRowAccessible::SidebarListRowAccessible(SidebarListRow* row)
    : QAccessibleWidget(row, QAccessible::Button) {}

QStringList SidebarListRowAccessible::actionNames() const {
    return {pressAction(), HistorySidebarModel::renameTitle, HistorySidebarModel::deleteListTitle};
}

void SidebarListRowAccessible::doAction(const QString& actionName) {
    auto* row = static_cast<SidebarListRow*>(widget());
    if (actionName == pressAction()) {
        row->click();
        return;
    }
    // Either action rebuilds the sidebar and this row with it: it happens once this call is over.
    const QPointer<SidebarListRow> held(row);
    const bool rename = actionName == HistorySidebarModel::renameTitle;
    if (!rename && actionName != HistorySidebarModel::deleteListTitle) {
        return;
    }
    QMetaObject::invokeMethod(
        row,
        [held, rename] {
            if (held) {
                rename ? held->rename() : held->deleteList();
            }
        },
        Qt::QueuedConnection);
}

QAccessible::State SidebarListRowAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = static_cast<SidebarListRow*>(widget())->isSelected();
    return state;
}

} // namespace vellomira
