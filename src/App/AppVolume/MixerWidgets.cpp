#include "App/AppVolume/MixerWidgets.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace vellomira {

namespace MixerWidgets {

QColor secondary(const QWidget* widget) {
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

QColor accent(const QWidget* widget) {
    return widget->palette().color(QPalette::Highlight);
}

QColor grey() {
    return QColor(0x8e, 0x8e, 0x93);
}

void tint(QSlider* slider, const QColor& color, double opacity) {
    QPalette palette = slider->palette();
    if (palette.color(QPalette::Highlight) != color) {
        palette.setColor(QPalette::Highlight, color);
        slider->setPalette(palette);
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(slider->graphicsEffect());
    if (opacity >= 1.0) {
        if (effect != nullptr) {
            slider->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(slider);
        slider->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

QFont font(const QWidget* widget, double points, QFont::Weight weight) {
    QFont font = widget->font();
    // The design's points are the screen's pixels at the usual density.
    font.setPixelSize(qRound(points));
    font.setWeight(weight);
    return font;
}

void setColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == color) {
        return;
    }
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void makeSymbolButton(QAbstractButton* button) {
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
}

} // namespace MixerWidgets

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return QSize(QLabel::sizeHint().width(),
                 fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin());
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
    painter.drawText(rect(), int(alignment()) | Qt::TextSingleLine, shown);
}

VolumeSlider::VolumeSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
    // The panel's keys move the selection and the level; the slider never takes them.
    setFocusPolicy(Qt::NoFocus);
}

void VolumeSlider::showValue(int value) {
    if (isSliderDown() || this->value() == value) {
        return;
    }
    const QSignalBlocker blocker(this);
    setValue(value);
}

void VolumeSlider::wheelEvent(QWheelEvent* event) {
    // Consumed whether or not a whole step resulted.
    event->accept();
    const QPoint pixels = event->pixelDelta();
    const bool precise = !pixels.isNull();
    const double delta = precise ? double(pixels.y()) : double(event->angleDelta().y()) / 120.0;
    const qint64 steps = wheel_.steps(delta, precise);
    if (steps != 0 && onSteps) {
        onSteps(steps);
    }
}

void VolumeSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    QSlider::mouseDoubleClickEvent(event);
    if (onReset) {
        onReset();
    }
}

} // namespace vellomira
