#pragma once

#include "App/ClipboardHistory/HistoryGroup.h"
#include "Features/ClipboardHistory/ClipboardHistorySettings.h"

#include <QList>
#include <QRectF>
#include <QUuid>
#include <functional>
#include <optional>

namespace vellomira {

// Where each header and tile of the history grid goes for a width, without making anything
// per tile: rows are counted, not built, so a grid of a hundred thousand entries is laid out as
// fast as one of a hundred, and only the tiles in view are ever visited.
class HistoryGridLayout {
public:
    static constexpr double spacing = 10.0;
    static constexpr double padding = 12.0;
    static constexpr double groupSpacing = 14.0;
    static constexpr double headerSpacing = 6.0;
    // Columns are never narrower than this.
    static constexpr double minimumColumnWidth = 10.0;

    // The width by which the grid counts its columns: 120, 170 or 240 points.
    static double columnWidth(ClipboardHistorySettings::TileSize size);
    // ⌊(width − 2 × padding + spacing) / (column width + spacing)⌋, at least 1.
    static int columnCount(double width, ClipboardHistorySettings::TileSize size);

    struct Tile {
        const ClipboardItem* item = nullptr;
        QRectF rect;
    };
    struct Header {
        QString title;
        QRectF rect;
    };

    void layOut(const QList<HistoryGroup>& groups, double width,
                ClipboardHistorySettings::TileSize size, double headerHeight);

    int columns() const { return columns_; }
    double contentHeight() const { return height_; }
    double tileWidth() const { return tileWidth_; }

    // Every header and tile that meets the band of y from `top` to `bottom`, in order.
    void visit(double top, double bottom, const std::function<void(const Header&)>& header,
               const std::function<void(const Tile&)>& tile) const;
    // The entry of the tile under the point; nothing between tiles.
    const ClipboardItem* itemAt(QPointF point) const;
    std::optional<QRectF> rectOf(const QUuid& id) const;

    // The scroll offset that shows `rect` whole with the least movement from `offset`.
    static double scrollToShow(double offset, double viewportHeight, const QRectF& rect);

private:
    struct GroupBox {
        const HistoryGroup* group = nullptr;
        std::optional<QRectF> header;
        double tilesTop = 0.0;
        double bottom = 0.0;
    };

    QRectF tileRect(const GroupBox& box, qsizetype index) const;

    QList<GroupBox> boxes_;
    int columns_ = 1;
    double tileWidth_ = 0.0;
    double tileHeight_ = 0.0;
    double height_ = 0.0;
};

} // namespace vellomira
