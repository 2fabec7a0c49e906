#pragma once

#include "App/ClipboardHistory/HistoryGridLayout.h"
#include "App/ClipboardHistory/HistoryGridModel.h"
#include "App/ClipboardHistory/HistoryTilePainter.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QAbstractScrollArea>
#include <QMenu>
#include <QPointer>
#include <memory>
#include <optional>

namespace vellomira {

class HistoryPanelModel;
class TileImages;

// The grid of history tiles. It lays the model's date groups out for its width and paints only
// the tiles in view, so ten thousand entries cost no more to show than a hundred; it turns
// clicks, double clicks, drags, the context menu and the tiles' accessibility actions into
// calls of the panel model, and scrolls the keyboard focus into view.
class HistoryGridView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    HistoryGridView(HistoryPanelModel& model, TileImages& images, PanelIcons icons,
                    QWidget* parent = nullptr);
    ~HistoryGridView() override;

    const HistoryGridLayout& layout() const { return layout_; }
    HistoryPanelModel& panelModel() const { return model_; }
    HistoryGridModel& gridModel() const { return grid_; }
    // The entry under a point of the viewport.
    const ClipboardItem* itemAt(QPointF viewportPoint) const;
    // Where a tile is in the viewport; empty when it is not laid out.
    QRectF tileRect(const QUuid& id) const;
    // The context menu last opened on a tile, while it is open.
    QMenu* openMenu() const { return menu_; }
    // The tile the pointer is over.
    std::optional<QUuid> hovered() const { return hovered_; }

    // The content drawn for an entry, as its tile shows it now.
    HistoryTileContent content(const ClipboardItem& item) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void relayout();
    void scrollToFocus();
    void setHovered(std::optional<QUuid> id);
    void startDrag(const QUuid& id);
    QPointF toContent(QPointF viewportPoint) const;
    void makePainter();

    HistoryPanelModel& model_;
    mutable HistoryGridModel grid_;
    TileImages& images_;
    PanelIcons icons_;
    HistoryGridLayout layout_;
    std::unique_ptr<HistoryTilePainter> painter_;
    std::optional<QUuid> hovered_;
    std::optional<QUuid> pressed_;
    QPointF pressPoint_;
    QPointer<QMenu> menu_;
    QFont headerFont_;
};

} // namespace vellomira
