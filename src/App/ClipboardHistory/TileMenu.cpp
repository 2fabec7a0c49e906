#include "App/ClipboardHistory/TileMenu.h"

#include <QMenu>

namespace vellomira::TileMenu {

namespace {

void fill(QMenu* menu, const QList<TileMenuModel::Entry>& entries) {
    for (const TileMenuModel::Entry& entry : entries) {
        switch (entry.kind) {
        case TileMenuModel::Entry::Kind::divider:
            menu->addSeparator();
            break;
        case TileMenuModel::Entry::Kind::submenu:
            fill(menu->addMenu(entry.title), entry.children);
            break;
        case TileMenuModel::Entry::Kind::action: {
            QAction* action = menu->addAction(entry.title);
            action->setEnabled(entry.enabled);
            // Destructive entries are told apart for those who style or speak them.
            action->setProperty("destructive", entry.destructive);
            QObject::connect(action, &QAction::triggered, menu, [run = entry.run] {
                if (run) {
                    run();
                }
            });
            break;
        }
        }
    }
}

} // namespace

QMenu* make(const QList<TileMenuModel::Entry>& entries, QWidget* parent) {
    auto* menu = new QMenu(parent);
    fill(menu, entries);
    return menu;
}

} // namespace vellomira::TileMenu
