#pragma once

#include "App/ClipboardHistory/HistoryItemDrag.h"
#include "App/ClipboardHistory/HistorySection.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vellomira {

class HistoryPanelModel;

// The rows of the panel's sidebar, top to bottom, as the panel model's state gives them, and
// what each of them does.
class HistorySidebarModel {
public:
    struct Row {
        enum class Kind {
            // A section to show: the history, the favourites, an application, a kind.
            section,
            // A group title: "Por app", "Por tipo".
            header,
            // "Listas" with its button that makes a new list.
            listsHeader,
            // A user list, shown by name; drops of entries land on it.
            list,
            // A user list whose name is being edited.
            listEditor,
        };

        Kind kind = Kind::section;
        QString title;
        std::optional<QString> symbol;
        // An application's icon (icon file bytes), drawn instead of a symbol, and its cache key.
        std::optional<QByteArray> icon;
        QString iconKey;
        bool isSelected = false;
        std::optional<HistorySection> section;
        // The list of `list` and `listEditor` rows.
        QUuid listID;
    };

    static const QString listsTitle;
    static const QString newListTitle;
    static const QString newListHelp;
    static const QString renameTitle;
    static const QString deleteListTitle;
    static const QString listNamePlaceholder;

    explicit HistorySidebarModel(HistoryPanelModel& model) : model_(model) {}

    QList<Row> rows() const;

    void choose(const Row& row);
    void newList();
    void rename(const QUuid& listID);
    void deleteList(const QUuid& listID);
    bool drop(const QList<HistoryItemDrag::DroppedItem>& items, const QUuid& listID);

private:
    HistoryPanelModel& model_;
};

} // namespace vellomira
