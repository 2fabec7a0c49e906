#include "App/AppVolume/VolumeRowList.h"

#include "App/AppVolume/MixerWidgets.h"
#include "App/AppVolume/VolumePanelContent.h"
#include "App/AppVolume/VolumeRowPlacement.h"
#include "App/AppVolume/VolumeRowWidget.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace vellomira {

namespace {

// Left and right of every row, as the panel's other sections have.
constexpr int sideMargin = 8;
// Rows this far above and below the view keep their widgets too, so that scrolling a little
// shows rows already made; never less than this.
constexpr int leastReach = 200;

} // namespace

VolumeRowList::VolumeRowList(QScrollArea& scroll, PanelIcons icons, Source source, QWidget* parent)
    : QWidget(parent), scroll_(scroll), icons_(std::move(icons)), source_(std::move(source)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    scroll_.viewport()->installEventFilter(this);
    connect(scroll_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(false); });
}

void VolumeRowList::setRows(std::vector<AppAudioRow> rows) {
    rows_ = std::move(rows);
    place(true);
}

QSize VolumeRowList::sizeHint() const {
    return QSize(int(VolumePanelContent::width), height_);
}

QSize VolumeRowList::minimumSizeHint() const {
    return sizeHint();
}

int VolumeRowList::rowWidth() const {
    const int available = width() > 0 ? width() : int(VolumePanelContent::width);
    return std::max(0, available - 2 * sideMargin);
}

int VolumeRowList::heightOf(VolumeRowWidget& widget) const {
    return widget.hasHeightForWidth() ? widget.heightForWidth(rowWidth())
                                      : widget.sizeHint().height();
}

int VolumeRowList::plainHeight() {
    const AppVolumeDensity density = source_.density();
    if (plainHeight_ && plainHeight_->first == density) {
        return plainHeight_->second;
    }
    if (plainRow_ == nullptr) {
        plainRow_ = new VolumeRowWidget(icons_, this);
        plainRow_->setVisible(false);
    }
    VolumeRow plain;
    plain.density = density;
    plain.row.id = plain.row.name = QStringLiteral("M");
    plainRow_->update(plain, {});
    plainHeight_ = {density, heightOf(*plainRow_)};
    return plainHeight_->second;
}

bool VolumeRowList::isInUse(VolumeRowWidget& widget) {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && widget.isAncestorOf(focus)) {
        return true;
    }
    if (widget.slider()->isSliderDown()) {
        return true;
    }
    // A menu or a list opened from it (a popup is a window of its own).
    QWidget* popup = QApplication::activePopupWidget();
    return popup != nullptr && popup->parentWidget() != nullptr &&
           widget.isAncestorOf(popup->parentWidget());
}

void VolumeRowList::place(bool updateAll) {
    // Making and showing widgets may resize the view, which asks again.
    if (placing_) {
        return;
    }
    placing_ = true;
    const int plain = plainHeight();
    std::vector<int> heights;
    heights.reserve(rows_.size());
    for (const AppAudioRow& row : rows_) {
        VolumeRowWidget* widget = widgets_.value(row.id);
        heights.push_back(widget != nullptr ? heightOf(*widget) : plain);
    }
    // The view's stretch of the list, and as much again above and below it.
    QWidget* viewport = scroll_.viewport();
    const int viewTop = mapFrom(viewport, QPoint(0, 0)).y();
    const int reach = std::max(viewport->height(), leastReach);
    const auto [first, last] = VolumeRowPlacement(heights).rowsWithin(
        viewTop - reach, viewTop + viewport->height() + reach);

    QHash<QString, VolumeRowWidget*> kept;
    std::vector<std::size_t> shown;
    bool madeAny = false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const AppAudioRow& row = rows_[i];
        VolumeRowWidget* widget = widgets_.take(row.id);
        const bool inView = i >= first && i < last;
        if (!inView && !source_.keepsWidget(row) && (widget == nullptr || !isInUse(*widget))) {
            if (widget != nullptr) {
                widgets_.insert(row.id, widget);
            }
            continue;
        }
        const bool made = widget == nullptr;
        if (made) {
            ++made_;
            madeAny = true;
            widget = new VolumeRowWidget(icons_, this);
        }
        if (made || updateAll) {
            widget->update(source_.row(row), source_.actions(row));
        }
        kept.insert(row.id, widget);
        shown.push_back(i);
        heights[i] = heightOf(*widget);
    }
    // What is left had a widget and has none now. Deleted once control returns to the event
    // loop: the click that led here may be one of theirs.
    for (VolumeRowWidget* gone : std::as_const(widgets_)) {
        gone->hide();
        gone->deleteLater();
    }
    widgets_ = std::move(kept);

    const VolumeRowPlacement placement(heights);
    ordered_.clear();
    for (const std::size_t i : shown) {
        VolumeRowWidget* widget = widgets_.value(rows_[i].id);
        widget->setGeometry(sideMargin, placement.top(i), rowWidth(), placement.height(i));
        widget->setVisible(true);
        ordered_.push_back(widget);
    }
    if (placement.totalHeight() != height_) {
        height_ = placement.totalHeight();
        updateGeometry();
    }
    placing_ = false;
    if (madeAny) {
        Q_EMIT rowWidgetsAdded();
    }
}

bool VolumeRowList::event(QEvent* event) {
    // A row's content changed its height (an equaliser shown once the event loop shows it, an
    // echo warning): the rows below move, as a layout would move them.
    if (event->type() == QEvent::LayoutRequest) {
        place(false);
        return true;
    }
    return QWidget::event(event);
}

bool VolumeRowList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_.viewport() && event->type() == QEvent::Resize) {
        place(false);
    }
    return QWidget::eventFilter(watched, event);
}

void VolumeRowList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        plainHeight_.reset();
    }
}

void VolumeRowList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(false);
}

} // namespace vellomira
