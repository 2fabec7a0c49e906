#include "App/AppVolume/VolumePanel.h"

#include "App/AppVolume/MixerWidgets.h"
#include "App/AppVolume/VolumePanelContent.h"
#include "App/AppVolume/VolumePanelController.h"
#include "App/AppVolume/VolumePanelView.h"
#include "App/ClipboardHistory/PanelKeyTranslation.h"
#include "App/ClipboardHistory/PanelKeyboard.h"
#include "Host/Linux/DesktopCoordinates.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

namespace vellomira {

VolumePanel::VolumePanel(VolumePanelController& controller, std::shared_ptr<Pasteboard> pasteboard,
                         PanelIcons icons, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), controller_(controller) {
    setWindowTitle(VolumePanelController::windowTitle);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    resize(int(VolumePanelContent::width), int(VolumePanelController::initialHeight));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new VolumePanelView(controller_.feature(), controller_.model(),
                                controller_.hosts().scheduler, std::move(pasteboard),
                                std::move(icons), this);
    layout->addWidget(view_);
    connect(view_, &VolumePanelView::contentSizeChanged, this,
            [this] { controller_.contentSizeChanged(); });
    fade_ = new QPropertyAnimation(this, "windowOpacity", this);
    fade_->setDuration(120);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    keyboard_ = std::make_unique<PanelKeyboard>(
        *this, [this](KeyboardFocusChange change) { controller_.windowKeyboardChanged(change); });
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Made again when the part of the panel it last marked went away with it.
        if (!focusRing_) {
            focusRing_ = new FocusRing(this);
        }
        focusRing_->follow(now);
    });
}

VolumePanel::~VolumePanel() {
    qApp->removeEventFilter(this);
}

bool VolumePanel::isVisible() const {
    return QWidget::isVisible();
}

DesktopRect VolumePanel::frame() const {
    return DesktopCoordinates::fromQt(QRectF(geometry()));
}

void VolumePanel::setFrame(const DesktopRect& frame) {
    setGeometry(DesktopCoordinates::toQt(frame).toRect());
}

double VolumePanel::fittingHeight() {
    // Measured with what the mixer says now, not with a refresh still to come.
    view_->refreshIfPending();
    QLayout* root = layout();
    root->activate();
    const int width = int(VolumePanelContent::width);
    return root->hasHeightForWidth() ? root->totalHeightForWidth(width)
                                     : root->totalSizeHint().height();
}

void VolumePanel::present() {
    show();
    raise();
    activateWindow();
    // The window itself takes the keys, no control.
    if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
    setFocus(Qt::ActiveWindowFocusReason);
}

void VolumePanel::appear() {
    fade_->stop();
    setWindowOpacity(0.0);
    fade_->start();
}

void VolumePanel::orderOut() {
    fade_->stop();
    setWindowOpacity(1.0);
    hide();
}

void VolumePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The corners are cut whether or not the desktop composites translucent windows.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), VolumePanelContent::cornerRadius,
                        VolumePanelContent::cornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void VolumePanel::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), VolumePanelContent::cornerRadius,
                        VolumePanelContent::cornerRadius);
    painter.fillPath(path, palette().color(QPalette::Window));
}

bool VolumePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    // Every key of this window, once, as it first arrives: at the widget with the keyboard, or
    // at the window when none has it.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr ? widget != focus : widget != this) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool inTextField = qobject_cast<QLineEdit*>(focus) != nullptr;
    const bool takesArrows = qobject_cast<QAbstractSlider*>(focus) != nullptr ||
                             qobject_cast<QComboBox*>(focus) != nullptr;
    if (controller_.handleKey(PanelKeyTranslation::keyDown(*key), inTextField, takesArrows)) {
        return true;
    }
    // Return presses the explanation's default button, as in a dialog.
    const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (isReturn && !inTextField && key->modifiers() == Qt::NoModifier &&
        view_->acceptButton()->isVisibleTo(this) && view_->explanation()->isVisibleTo(this)) {
        view_->acceptButton()->click();
        return true;
    }
    return false;
}

} // namespace vellomira
