#pragma once

#include "Features/ClipboardHistory/ClipboardItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

namespace vellomira {

class HistoryPanelModel;

// The context menu of one tile, as data: which entries show, which are enabled, and what each
// calls. It acts on the clicked entry, or on the whole selection when the clicked entry is part
// of it; building it changes nothing. Built when the menu opens, from the state of that moment.
class TileMenuModel {
public:
    struct Entry {
        enum class Kind { action, divider, submenu };

        Kind kind = Kind::action;
        QString title;
        bool enabled = true;
        bool destructive = false;
        QList<Entry> children;
        std::function<void()> run;
    };

    TileMenuModel(HistoryPanelModel& model, ClipboardItem item);

    // The ids the menu acts on.
    QList<QUuid> ids() const;
    QList<Entry> entries() const;

    // The "Abrir con" submenu: nothing when no application can open the entry.
    static std::optional<Entry> openWith(HistoryPanelModel& model, const QUuid& id);

private:
    HistoryPanelModel& model_;
    ClipboardItem item_;
};

} // namespace vellomira
