#include "App/ClipboardHistory/SidebarButton.h"

#include <QFontMetrics>
#include <QPainter>

namespace vellomira {

SidebarButton::SidebarButton(const QString& title, const QString& symbol, PanelIcons icons,
                             QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), icons_(std::move(icons)) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Checked is how a button tells assistive technologies it is the selected one; a click
    // never changes it, only the section shown does.
    setCheckable(true);
    connect(this, &QAbstractButton::clicked, this, [this] { setChecked(selected_); });
}

void SidebarButton::setIcon(const QImage& icon) {
    icon_ = icon;
    update();
}

void SidebarButton::setSelected(bool selected) {
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    setChecked(selected);
    update();
}

void SidebarButton::setDropTarget(bool target) {
    if (dropTarget_ != target) {
        dropTarget_ = target;
        update();
    }
}

QSize SidebarButton::sizeHint() const {
    return QSize(160, std::max(fontMetrics().height(), 14) + 8);
}

void SidebarButton::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    if (dropTarget_ || selected_) {
        QColor fill = accent;
        fill.setAlphaF(dropTarget_ ? 0.35f : 0.2f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    QRect content = rect().adjusted(8, 4, -8, -4);
    const QRect image(content.left(), content.center().y() - 7, 14, 14);
    bool hasImage = false;
    if (!icon_.isNull()) {
        painter.drawImage(QRectF(image), icon_);
        hasImage = true;
    } else if (!symbol_.isEmpty()) {
        const QIcon symbol = icons_.icon(symbol_, palette().color(QPalette::PlaceholderText));
        if (!symbol.isNull()) {
            symbol.paint(&painter, image);
        }
        hasImage = true;
    }
    if (hasImage) {
        content.setLeft(image.right() + 7);
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, content.width()));
}

} // namespace vellomira
