#include "App/ClipboardHistory/HistoryGridLayout.h"

#include "App/ClipboardHistory/HistoryTileContent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellomira {

namespace {

qsizetype rowCount(qsizetype items, int columns) {
    return (items + columns - 1) / columns;
}

} // namespace

double HistoryGridLayout::columnWidth(ClipboardHistorySettings::TileSize size) {
    switch (size) {
    case ClipboardHistorySettings::TileSize::small:
        return 120.0;
    case ClipboardHistorySettings::TileSize::medium:
        return 170.0;
    case ClipboardHistorySettings::TileSize::large:
        return 240.0;
    }
    return 170.0;
}

int HistoryGridLayout::columnCount(double width, ClipboardHistorySettings::TileSize size) {
    const double count =
        std::trunc((width - 2 * padding + spacing) / (columnWidth(size) + spacing));
    // A width that is not a number, or so large that the count leaves the integers, has no
    // meaningful column count: it gets one column instead of an undefined conversion.
    if (!std::isfinite(count) || count > double(std::numeric_limits<int>::max())) {
        return 1;
    }
    return std::max(1, int(count));
}

void HistoryGridLayout::layOut(const QList<HistoryGroup>& groups, double width,
                               ClipboardHistorySettings::TileSize size, double headerHeight) {
    columns_ = columnCount(width, size);
    const double inner = std::isfinite(width) ? width - 2 * padding : 0.0;
    tileWidth_ = std::max(minimumColumnWidth, (inner - (columns_ - 1) * spacing) / columns_);
    tileHeight_ = HistoryTileContent::tileHeight(size);
    boxes_.clear();
    double y = padding;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            y += groupSpacing;
        }
        GroupBox box;
        box.group = &groups[g];
        if (groups[g].title) {
            box.header = QRectF(padding, y, std::max(0.0, inner), headerHeight);
            y += headerHeight + headerSpacing;
        }
        box.tilesTop = y;
        const qsizetype rows = rowCount(groups[g].items.size(), columns_);
        y += rows * tileHeight_ + std::max<qsizetype>(0, rows - 1) * spacing;
        box.bottom = y;
        boxes_.append(box);
    }
    height_ = y + padding;
}

QRectF HistoryGridLayout::tileRect(const GroupBox& box, qsizetype index) const {
    const qsizetype row = index / columns_;
    const qsizetype column = index % columns_;
    return QRectF(padding + column * (tileWidth_ + spacing),
                  box.tilesTop + row * (tileHeight_ + spacing), tileWidth_, tileHeight_);
}

void HistoryGridLayout::visit(double top, double bottom,
                              const std::function<void(const Header&)>& header,
                              const std::function<void(const Tile&)>& tile) const {
    // The first group that reaches into the band; groups lie one below the other.
    auto first = std::lower_bound(boxes_.cbegin(), boxes_.cend(), top,
                                  [](const GroupBox& box, double y) { return box.bottom < y; });
    for (auto it = first; it != boxes_.cend(); ++it) {
        const GroupBox& box = *it;
        const double boxTop = box.header ? box.header->top() : box.tilesTop;
        if (boxTop > bottom) {
            break;
        }
        if (box.header && box.header->bottom() >= top && header) {
            header(Header{*box.group->title, *box.header});
        }
        const double pitch = tileHeight_ + spacing;
        const qsizetype rows = rowCount(box.group->items.size(), columns_);
        const qsizetype firstRow =
            std::clamp<qsizetype>(qsizetype(std::floor((top - box.tilesTop) / pitch)), 0, rows);
        const qsizetype lastRow = std::clamp<qsizetype>(
            qsizetype(std::floor((bottom - box.tilesTop) / pitch)), -1, rows - 1);
        for (qsizetype row = firstRow; row <= lastRow; ++row) {
            for (qsizetype index = row * columns_;
                 index < std::min<qsizetype>((row + 1) * columns_, box.group->items.size());
                 ++index) {
                tile(Tile{box.group->items[index], tileRect(box, index)});
            }
        }
    }
}

const ClipboardItem* HistoryGridLayout::itemAt(QPointF point) const {
    const ClipboardItem* found = nullptr;
    visit(point.y(), point.y(), {}, [&](const Tile& tile) {
        if (tile.rect.contains(point)) {
            found = tile.item;
        }
    });
    return found;
}

std::optional<QRectF> HistoryGridLayout::rectOf(const QUuid& id) const {
    for (const GroupBox& box : boxes_) {
        const QList<const ClipboardItem*>& items = box.group->items;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i]->id == id) {
                return tileRect(box, i);
            }
        }
    }
    return std::nullopt;
}

double HistoryGridLayout::scrollToShow(double offset, double viewportHeight, const QRectF& rect) {
    if (rect.top() < offset) {
        return rect.top();
    }
    if (rect.bottom() > offset + viewportHeight) {
        // A tile taller than the view shows its top.
        return std::min(rect.top(), rect.bottom() - viewportHeight);
    }
    return offset;
}

} // namespace vellomira
