#include "App/AppVolume/MixerWidgets.h"

#include "App/AppVolume/MixerAccessible.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyleFactory>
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

namespace {

// The program's style, except that a click on a slider's track puts the handle where the
// pointer is and holds it there for a drag, as the sliders of GTK desktops do, instead of moving
// it a page toward the pointer. The first click of a double click then goes where the user
// pointed, and the second sets 100 % from there: no page step in between, and no wait before a
// single click acts.
class TrackJumpStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        switch (hint) {
        case SH_Slider_AbsoluteSetButtons:
            return Qt::LeftButton | Qt::MiddleButton;
        case SH_Slider_PageSetButtons:
            return Qt::NoButton;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

// One for every slider of the mixer, over its own copy of the style the program draws with; it
// goes with the application.
QStyle* trackJumpStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new TrackJumpStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

} // namespace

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
    // Reached with Tab; a click leaves the keyboard where it was, so the panel's arrows keep
    // moving the selection and the level.
    setFocusPolicy(Qt::TabFocus);
    setStyle(trackJumpStyle());
    // Its value reads as the panel shows it; installed before anything asks for its interface.
    MixerAccessible::install();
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
    // The second press of a double click is not a press of its own: passed on, it moved the
    // level a page before the reset.
    event->accept();
    if (onReset) {
        onReset();
    }
}

FocusRing::FocusRing(QWidget* window) : QWidget(window), window_(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusRing::follow(QWidget* focused) {
    if (focused != nullptr && (focused == window_ || focused->window() != window_ ||
                               qobject_cast<QLineEdit*>(focused) != nullptr)) {
        // The window itself, another window, or a text field, which shows its own.
        focused = nullptr;
    }
    if (focused == target_) {
        return;
    }
    if (QWidget* previous = target_.data()) {
        previous->removeEventFilter(this);
    }
    target_ = focused;
    if (focused == nullptr) {
        hide();
        return;
    }
    focused->installEventFilter(this);
    setParent(focused->parentWidget());
    place();
}

void FocusRing::place() {
    // Read once: the control may go between two reads of the guarded pointer.
    QWidget* target = target_.data();
    if (target == nullptr || !target->isVisible()) {
        hide();
        return;
    }
    // A pixel clear of the control all round: a slider's handle at either end reaches the
    // slider's edge, and would run into a mark drawn on it.
    setGeometry(target->geometry().adjusted(-3, -3, 3, 3));
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(window_->palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
}

} // namespace vellomira
