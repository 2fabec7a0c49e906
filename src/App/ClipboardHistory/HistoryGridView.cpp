#include "App/ClipboardHistory/HistoryGridView.h"

#include "App/ClipboardHistory/HistoryDragData.h"
#include "App/ClipboardHistory/HistoryPanelModel.h"
#include "App/ClipboardHistory/TileImages.h"
#include "App/ClipboardHistory/TileMenu.h"
#include "Host/Clock.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace vellomira {

namespace {

constexpr int headerPixels = 12;

} // namespace

HistoryGridView::HistoryGridView(HistoryPanelModel& model, TileImages& images, PanelIcons icons,
                                 QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), grid_(model), images_(images),
      icons_(std::move(icons)) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    headerFont_ = font();
    headerFont_.setPixelSize(headerPixels);
    headerFont_.setWeight(QFont::DemiBold);
    setAccessibleName(QStringLiteral("Historial"));
    makePainter();

    connect(&model_, &HistoryPanelModel::contentChanged, this, &HistoryGridView::relayout);
    connect(&model_, &HistoryPanelModel::selectionChanged, viewport(),
            qOverload<>(&QWidget::update));
    connect(&model_, &HistoryPanelModel::optionHeldChanged, viewport(),
            qOverload<>(&QWidget::update));
    connect(&model_, &HistoryPanelModel::focusChanged, this, &HistoryGridView::scrollToFocus);
    connect(&model_.feature(), &ClipboardPanelFeature::settingsChanged, this,
            &HistoryGridView::relayout);
    connect(&model_.feature(), &ClipboardPanelFeature::privateItemsAvailableChanged, viewport(),
            qOverload<>(&QWidget::update));
    connect(&images_, &TileImages::imageReady, viewport(), qOverload<>(&QWidget::update));
    relayout();
}

HistoryGridView::~HistoryGridView() = default;

void HistoryGridView::makePainter() {
    painter_ = std::make_unique<HistoryTilePainter>(
        palette(), font(), icons_,
        [this](const QString& key, const QByteArray& bytes, QSize size, bool fill) {
            return images_.image(key, bytes, size,
                                 fill ? TileImages::Scaling::fill : TileImages::Scaling::fit);
        });
}

void HistoryGridView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        makePainter();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

void HistoryGridView::relayout() {
    const double width = viewport()->width();
    grid_.layOut(width);
    layout_.layOut(model_.groups(), width, model_.feature().settings().tileSize,
                   QFontMetricsF(headerFont_).height());
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, int(std::ceil(layout_.contentHeight())) - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(40);
    viewport()->update();
}

void HistoryGridView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void HistoryGridView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    relayout();
    scrollToFocus();
}

QPointF HistoryGridView::toContent(QPointF viewportPoint) const {
    return viewportPoint + QPointF(0, verticalScrollBar()->value());
}

const ClipboardItem* HistoryGridView::itemAt(QPointF viewportPoint) const {
    return layout_.itemAt(toContent(viewportPoint));
}

QRectF HistoryGridView::tileRect(const QUuid& id) const {
    const std::optional<QRectF> rect = layout_.rectOf(id);
    return rect ? rect->translated(0, -verticalScrollBar()->value()) : QRectF();
}

HistoryTileContent HistoryGridView::content(const ClipboardItem& item) const {
    const TileState state = grid_.tileState(item, hovered_ == item.id);
    return HistoryTileContent::make(item, state, model_, model_.clock().now(),
                                    model_.calendar().timeZone);
}

void HistoryGridView::scrollToFocus() {
    viewport()->update();
    // Until the grid is on screen its size is not the one it will have: it scrolls once shown.
    if (!isVisible()) {
        return;
    }
    const std::optional<QUuid>& focus = model_.focusID();
    if (!focus) {
        return;
    }
    const std::optional<QRectF> rect = layout_.rectOf(*focus);
    if (!rect) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(int(
        std::round(HistoryGridLayout::scrollToShow(bar->value(), viewport()->height(), *rect))));
}

void HistoryGridView::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    const double offset = verticalScrollBar()->value();
    painter.translate(0, -offset);
    const qreal ratio = viewport()->devicePixelRatioF();
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    layout_.visit(
        offset, offset + viewport()->height(),
        [&](const HistoryGridLayout::Header& header) {
            painter.setFont(headerFont_);
            painter.setPen(secondary);
            painter.drawText(header.rect, Qt::AlignLeft | Qt::AlignVCenter, header.title);
        },
        [&](const HistoryGridLayout::Tile& tile) {
            painter_->paint(painter, tile.rect, content(*tile.item), ratio);
        });
}

void HistoryGridView::setHovered(std::optional<QUuid> id) {
    if (hovered_ != id) {
        hovered_ = id;
        viewport()->update();
    }
}

void HistoryGridView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const ClipboardItem* item = itemAt(event->position());
    if (item == nullptr || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QUuid id = item->id;
    const std::optional<QRectF> rect = layout_.rectOf(id);
    if (rect && painter_->starRect(*rect, content(*item)).contains(toContent(event->position()))) {
        grid_.toggleFavorite(id);
        return;
    }
    pressed_ = id;
    pressPoint_ = event->position();
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    // ⌘ is the Ctrl key.
    grid_.click(id, modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier);
}

void HistoryGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    const ClipboardItem* item = itemAt(event->position());
    if (item == nullptr || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const QUuid id = item->id;
    // Each click of a double click is also a single click.
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    grid_.click(id, modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier);
    grid_.doubleClick(id);
}

void HistoryGridView::mouseMoveEvent(QMouseEvent* event) {
    const ClipboardItem* item = itemAt(event->position());
    setHovered(item ? std::optional<QUuid>(item->id) : std::nullopt);
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        const QUuid id = *pressed_;
        pressed_.reset();
        startDrag(id);
    }
}

void HistoryGridView::mouseReleaseEvent(QMouseEvent* event) {
    pressed_.reset();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void HistoryGridView::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QAbstractScrollArea::leaveEvent(event);
}

bool HistoryGridView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::HoverLeave) {
        setHovered(std::nullopt);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void HistoryGridView::startDrag(const QUuid& id) {
    auto* drag = new QDrag(this);
    drag->setMimeData(new HistoryDragData(model_.dragProvider(id)));
    drag->exec(Qt::CopyAction);
}

void HistoryGridView::contextMenuEvent(QContextMenuEvent* event) {
    const ClipboardItem* item = itemAt(event->pos());
    if (item == nullptr) {
        return;
    }
    // Built when it opens, from the state of that moment; opening it selects nothing.
    QMenu* menu = TileMenu::make(TileMenuModel(model_, *item).entries(), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu_ = menu;
    menu->popup(viewport()->mapToGlobal(event->pos()));
}

} // namespace vellomira
