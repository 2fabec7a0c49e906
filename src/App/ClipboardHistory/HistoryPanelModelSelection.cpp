// Selecting tiles with the mouse and moving through the grid with the arrow keys.
#include "App/ClipboardHistory/HistoryPanelModel.h"

#include "App/ClipboardHistory/PanelSearchField.h"

#include <algorithm>

namespace vellomira {

void HistoryPanelModel::setFocus(const std::optional<QUuid>& id) {
    focusID_ = id;
    Q_EMIT focusChanged();
}

qsizetype HistoryPanelModel::visibleIndex(const QUuid& id) const {
    for (qsizetype i = 0; i < visible_.size(); ++i) {
        if (visible_[i]->id == id) {
            return i;
        }
    }
    return -1;
}

void HistoryPanelModel::selectOnly(const QUuid& id) {
    selection_ = QSet<QUuid>{id};
    anchorID_ = id;
    Q_EMIT selectionChanged();
    setFocus(id);
}

void HistoryPanelModel::click(const QUuid& id, bool command, bool shift) {
    if (searchField_ != nullptr && searchField_->isInWindow()) {
        searchField_->resignFocus();
    }
    if (shift && anchorID_) {
        selectRange(id);
        return;
    }
    if (command) {
        if (selection_.contains(id)) {
            selection_.remove(id);
        } else {
            selection_.insert(id);
        }
        anchorID_ = id;
        Q_EMIT selectionChanged();
        setFocus(id);
        return;
    }
    selectOnly(id);
}

void HistoryPanelModel::selectRange(const QUuid& to) {
    if (!anchorID_) {
        selectOnly(to);
        return;
    }
    const qsizetype from = visibleIndex(*anchorID_);
    const qsizetype until = visibleIndex(to);
    if (from < 0 || until < 0) {
        selectOnly(to);
        return;
    }
    QSet<QUuid> range;
    for (qsizetype i = std::min(from, until); i <= std::max(from, until); ++i) {
        range.insert(visible_[i]->id);
    }
    selection_ = std::move(range);
    Q_EMIT selectionChanged();
    setFocus(to);
}

void HistoryPanelModel::move(PanelDirection direction, bool extend) {
    if (visible_.isEmpty()) {
        return;
    }
    if (!focusID_) {
        selectOnly(visible_.first()->id);
        return;
    }
    const std::optional<QUuid> next = neighbor(*focusID_, direction);
    if (!next) {
        return;
    }
    if (extend) {
        if (!anchorID_) {
            anchorID_ = focusID_;
        }
        selectRange(*next);
    } else {
        selectOnly(*next);
    }
}

std::optional<QUuid> HistoryPanelModel::neighbor(const QUuid& id, PanelDirection direction) const {
    if (direction == PanelDirection::left || direction == PanelDirection::right) {
        const qsizetype position = visibleIndex(id);
        if (position < 0) {
            return std::nullopt;
        }
        const qsizetype next = position + (direction == PanelDirection::left ? -1 : 1);
        if (next < 0 || next >= visible_.size()) {
            return std::nullopt;
        }
        return visible_[next]->id;
    }

    qsizetype group = -1;
    qsizetype index = -1;
    for (qsizetype g = 0; g < groups_.size() && group < 0; ++g) {
        const QList<const ClipboardItem*>& items = groups_[g].items;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i]->id == id) {
                group = g;
                index = i;
                break;
            }
        }
    }
    if (group < 0) {
        return std::nullopt;
    }
    const QList<const ClipboardItem*>& items = groups_[group].items;
    const qsizetype count = items.size();
    const qsizetype columns = std::max(columns_, 1);
    const qsizetype column = index % columns;
    const qsizetype row = index / columns;

    if (direction == PanelDirection::up) {
        if (index - columns >= 0) {
            return items[index - columns]->id;
        }
        if (group == 0) {
            return std::nullopt;
        }
        const QList<const ClipboardItem*>& above = groups_[group - 1].items;
        const qsizetype k = above.size();
        // The same column in the last row above, or the last tile when that row is short.
        return above[std::min(k - 1, column + columns * ((k - 1) / columns))]->id;
    }

    if (index + columns < count) {
        return items[index + columns]->id;
    }
    if (row < (count - 1) / columns) {
        // A row below exists but ends before this column.
        return items[count - 1]->id;
    }
    if (group == groups_.size() - 1) {
        return std::nullopt;
    }
    const QList<const ClipboardItem*>& below = groups_[group + 1].items;
    return below[std::min(below.size() - 1, column)]->id;
}

} // namespace vellomira
