#include "App/ClipboardHistory/HistoryTileAccessible.h"

#include "App/ClipboardHistory/HistoryGridView.h"
#include "App/ClipboardHistory/HistoryPanelModel.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace vellomira {

namespace {

const ClipboardItem* visibleItem(const HistoryGridView* grid, const QUuid& id) {
    if (grid == nullptr) {
        return nullptr;
    }
    for (const ClipboardItem* item : grid->panelModel().visible()) {
        if (item->id == id) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

HistoryTileAccessible::HistoryTileAccessible(HistoryGridView* grid, const QUuid& id)
    : grid_(grid), id_(id) {}

bool HistoryTileAccessible::isValid() const {
    return visibleItem(grid_, id_) != nullptr;
}

QWindow* HistoryTileAccessible::window() const {
    return grid_ ? grid_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* HistoryTileAccessible::parent() const {
    return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
}

QAccessibleInterface* HistoryTileAccessible::child(int index) const {
    Q_UNUSED(index);
    return nullptr;
}

int HistoryTileAccessible::indexOfChild(const QAccessibleInterface* child) const {
    Q_UNUSED(child);
    return -1;
}

QAccessibleInterface* HistoryTileAccessible::childAt(int x, int y) const {
    Q_UNUSED(x);
    Q_UNUSED(y);
    return nullptr;
}

QString HistoryTileAccessible::text(QAccessible::Text type) const {
    const ClipboardItem* item = visibleItem(grid_, id_);
    if (item == nullptr || type != QAccessible::Name) {
        return QString();
    }
    return grid_->gridModel().accessibilityLabel(*item);
}

void HistoryTileAccessible::setText(QAccessible::Text type, const QString& text) {
    Q_UNUSED(type);
    Q_UNUSED(text);
}

QRect HistoryTileAccessible::rect() const {
    if (!grid_) {
        return QRect();
    }
    const QRect local = grid_->tileRect(id_).toAlignedRect();
    return QRect(grid_->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State HistoryTileAccessible::state() const {
    QAccessible::State state;
    // The weak pointer is read once: each read may find the grid gone.
    const HistoryGridView* grid = grid_.data();
    if (grid == nullptr) {
        state.invalid = true;
        return state;
    }
    const HistoryPanelModel& model = grid->panelModel();
    state.selectable = true;
    state.focusable = true;
    state.selected = model.selection().contains(id_);
    state.focused = model.focusID() == id_;
    state.offscreen = !grid->viewport()->rect().intersects(grid->tileRect(id_).toAlignedRect());
    return state;
}

void* HistoryTileAccessible::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
}

QStringList HistoryTileAccessible::actionNames() const {
    const ClipboardItem* item = visibleItem(grid_, id_);
    if (item == nullptr) {
        return {};
    }
    return {pressAction(), grid_->gridModel().favoriteActionTitle(*item)};
}

void HistoryTileAccessible::doAction(const QString& actionName) {
    const ClipboardItem* item = visibleItem(grid_, id_);
    if (item == nullptr) {
        return;
    }
    if (actionName == pressAction()) {
        grid_->gridModel().doubleClick(id_);
    } else if (actionName == grid_->gridModel().favoriteActionTitle(*item)) {
        grid_->gridModel().toggleFavorite(id_);
    }
}

QStringList HistoryTileAccessible::keyBindingsForAction(const QString& actionName) const {
    Q_UNUSED(actionName);
    return {};
}

} // namespace vellomira
