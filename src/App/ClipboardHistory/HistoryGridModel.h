#pragma once

#include "App/ClipboardHistory/TileState.h"
#include "Features/ClipboardHistory/ClipboardItem.h"

#include <QString>
#include <QUuid>

namespace vellomira {

class HistoryPanelModel;

// What the grid's tiles are told and what their gestures and accessibility actions do.
class HistoryGridModel {
public:
    explicit HistoryGridModel(HistoryPanelModel& model) : model_(model) {}

    TileState tileState(const ClipboardItem& item, bool hovering) const;

    // Counts the columns for the width the grid got and tells the model, for the arrow keys.
    int layOut(double width);

    void click(const QUuid& id, bool command, bool shift);
    // The tile's own entry alone is chosen, also when it belongs to a wider selection; the
    // default action of its accessibility element does the same.
    void doubleClick(const QUuid& id);
    QString favoriteActionTitle(const ClipboardItem& item) const;
    void toggleFavorite(const QUuid& id);
    QString accessibilityLabel(const ClipboardItem& item) const;

private:
    HistoryPanelModel& model_;
};

} // namespace vellomira
