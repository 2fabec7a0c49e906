#include "App/ClipboardHistory/HistorySidebarModel.h"

#include "Features/ClipboardHistory/HotKeyCombo.h"

#include "App/ClipboardHistory/ClipboardPresentation.h"
#include "App/ClipboardHistory/HistoryPanelModel.h"

namespace vellomira {

const QString HistorySidebarModel::listsTitle = QStringLiteral("Listas");
const QString HistorySidebarModel::newListTitle = QStringLiteral("Nueva lista…");
const QString HistorySidebarModel::newListHelp =
    QStringLiteral("Nueva lista… (") +
    HotKeyCombo::notation(HotKeyCombo::Modifiers::shift | HotKeyCombo::Modifiers::command,
                          QStringLiteral("N")) +
    QStringLiteral(")");
const QString HistorySidebarModel::renameTitle = QStringLiteral("Renombrar");
const QString HistorySidebarModel::deleteListTitle = QStringLiteral("Eliminar lista");
const QString HistorySidebarModel::listNamePlaceholder = QStringLiteral("Nombre de la lista");

QList<HistorySidebarModel::Row> HistorySidebarModel::rows() const {
    QList<Row> rows;
    const HistorySection& current = model_.section();
    const auto section = [&](const HistorySection& of, const QString& title,
                             std::optional<QString> symbol) {
        Row row;
        row.kind = Row::Kind::section;
        row.title = title;
        row.symbol = std::move(symbol);
        row.isSelected = of == current;
        row.section = of;
        return row;
    };
    const auto header = [](const QString& title) {
        Row row;
        row.kind = Row::Kind::header;
        row.title = title;
        return row;
    };

    rows.append(
        section(HistorySection::history(), QStringLiteral("Historial"), QStringLiteral("clock")));
    rows.append(
        section(HistorySection::favorites(), QStringLiteral("Favoritos"), QStringLiteral("star")));
    Row lists;
    lists.kind = Row::Kind::listsHeader;
    lists.title = listsTitle;
    rows.append(lists);
    for (const ItemList& list : model_.store().lists()) {
        Row row = section(HistorySection::list(list.id), list.name, QStringLiteral("list.bullet"));
        row.listID = list.id;
        if (model_.editingList() == list.id) {
            // A list being renamed shows its field, not a selection.
            row.kind = Row::Kind::listEditor;
            row.isSelected = false;
        } else {
            row.kind = Row::Kind::list;
        }
        rows.append(row);
    }
    if (!model_.apps().isEmpty()) {
        rows.append(header(QStringLiteral("Por app")));
        for (const HistoryAppEntry& app : model_.apps()) {
            Row row = section(HistorySection::app(app.name), app.name, std::nullopt);
            row.icon = model_.sourceIcon(app.itemID);
            row.iconKey = HistoryPanelModel::sourceIconKey(app.itemID);
            rows.append(row);
        }
    }
    if (!model_.kinds().isEmpty()) {
        rows.append(header(QStringLiteral("Por tipo")));
        for (const ItemKind kind : model_.kinds()) {
            rows.append(section(HistorySection::kind(kind), ClipboardPresentation::title(kind),
                                ClipboardPresentation::symbol(kind)));
        }
    }
    return rows;
}

void HistorySidebarModel::choose(const Row& row) {
    if (row.section) {
        model_.setSection(*row.section);
    }
}

void HistorySidebarModel::newList() {
    model_.newList();
}

void HistorySidebarModel::rename(const QUuid& listID) {
    model_.setEditingList(listID);
}

void HistorySidebarModel::deleteList(const QUuid& listID) {
    model_.deleteList(listID);
}

bool HistorySidebarModel::drop(const QList<HistoryItemDrag::DroppedItem>& items,
                               const QUuid& listID) {
    return model_.handleDrop(items, listID);
}

} // namespace vellomira
