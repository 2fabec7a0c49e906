#include "App/ClipboardHistory/HistoryGridAccessible.h"

#include "App/ClipboardHistory/HistoryGridView.h"
#include "App/ClipboardHistory/HistoryPanelModel.h"
#include "App/ClipboardHistory/HistoryTileAccessible.h"
#include "App/ClipboardHistory/SidebarListRow.h"
#include "App/ClipboardHistory/SidebarListRowAccessible.h"

namespace vellomira {

namespace {

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("vellomira::HistoryGridView")) {
        return new HistoryGridAccessible(static_cast<HistoryGridView*>(object));
    }
    if (className == QLatin1String("vellomira::SidebarListRow")) {
        return new SidebarListRowAccessible(static_cast<SidebarListRow*>(object));
    }
    return nullptr;
}

} // namespace

void HistoryGridAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

HistoryGridAccessible::HistoryGridAccessible(HistoryGridView* grid)
    : QAccessibleWidget(grid, QAccessible::List) {}

HistoryGridAccessible::~HistoryGridAccessible() {
    for (const QAccessible::Id id : std::as_const(tiles_)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

HistoryGridView* HistoryGridAccessible::grid() const {
    return static_cast<HistoryGridView*>(widget());
}

QAccessibleInterface* HistoryGridAccessible::tile(const QUuid& id) const {
    if (const auto it = tiles_.constFind(id); it != tiles_.cend()) {
        return QAccessible::accessibleInterface(*it);
    }
    auto* made = new HistoryTileAccessible(grid(), id);
    tiles_.insert(id, QAccessible::registerAccessibleInterface(made));
    return made;
}

int HistoryGridAccessible::childCount() const {
    return int(grid()->panelModel().visible().size());
}

QAccessibleInterface* HistoryGridAccessible::child(int index) const {
    const QList<const ClipboardItem*>& visible = grid()->panelModel().visible();
    if (index < 0 || index >= visible.size()) {
        return nullptr;
    }
    return tile(visible[index]->id);
}

int HistoryGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* tileChild = dynamic_cast<const HistoryTileAccessible*>(child);
    if (tileChild == nullptr) {
        return -1;
    }
    const QList<const ClipboardItem*>& visible = grid()->panelModel().visible();
    for (int i = 0; i < visible.size(); ++i) {
        if (visible[i]->id == tileChild->id()) {
            return i;
        }
    }
    return -1;
}

QAccessibleInterface* HistoryGridAccessible::childAt(int x, int y) const {
    const QPoint local = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    const ClipboardItem* item = grid()->itemAt(QPointF(local));
    return item != nullptr ? tile(item->id) : nullptr;
}

} // namespace vellomira
