#include "App/ClipboardHistory/HistoryPanelWindow.h"

#include "App/ClipboardHistory/HistoryGridView.h"
#include "App/ClipboardHistory/HistoryPanelController.h"
#include "App/ClipboardHistory/HistoryPanelView.h"
#include "App/ClipboardHistory/HistorySearchField.h"
#include "App/ClipboardHistory/PanelKeyTranslation.h"
#include "App/ClipboardHistory/PanelKeyboard.h"
#include "Host/Linux/DesktopCoordinates.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>

namespace vellomira {

HistoryPanelWindow::HistoryPanelWindow(HistoryPanelController& controller, TileImages& images,
                                       PanelIcons icons, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      controller_(controller) {
    setWindowTitle(HistoryPanelController::title);
    setMinimumSize(int(HistoryPanelController::minimumWidth),
                   int(HistoryPanelController::minimumHeight));
    resize(int(HistoryPanelController::contentWidth), int(HistoryPanelController::contentHeight));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new HistoryPanelView(controller_.model(), images, std::move(icons), this);
    layout->addWidget(view_);
    keyboard_ = std::make_unique<PanelKeyboard>(
        *this, [this](KeyboardFocusChange change) { controller_.windowKeyboardChanged(change); });
    qApp->installEventFilter(this);
}

HistoryPanelWindow::~HistoryPanelWindow() {
    qApp->removeEventFilter(this);
}

bool HistoryPanelWindow::isVisible() const {
    return QWidget::isVisible();
}

DesktopRect HistoryPanelWindow::frame() const {
    return DesktopCoordinates::fromQt(QRectF(geometry()));
}

void HistoryPanelWindow::setFrame(const DesktopRect& frame) {
    placedWith_ = decoration();
    placing_ = true;
    setGeometry(DesktopCoordinates::toQt(frame).toRect());
    placing_ = false;
    reportFrame();
}

ScreenPlacement::Decoration HistoryPanelWindow::decoration() const {
    return DesktopCoordinates::decorationOf(windowHandle());
}

void HistoryPanelWindow::setFloating(bool floating) {
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == floating) {
        return;
    }
    const Qt::WindowFlags flags = floating ? windowFlags() | Qt::WindowStaysOnTopHint
                                           : windowFlags() & ~Qt::WindowStaysOnTopHint;
    if (QWindow* window = windowHandle()) {
        // Changed on the window that exists: changing a widget's flags would hide it.
        overrideWindowFlags(flags);
        window->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

void HistoryPanelWindow::present() {
    show();
    raise();
    activateWindow();
    // The grid takes the keys, not the search field.
    view_->grid()->setFocus(Qt::ActiveWindowFocusReason);
}

void HistoryPanelWindow::orderOut() {
    hide();
}

bool HistoryPanelWindow::isApplicationActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void HistoryPanelWindow::reportFrame() {
    if (placing_) {
        return;
    }
    controller_.windowFrameDidChange(frame());
    checkDecoration();
}

void HistoryPanelWindow::checkDecoration() {
    // Framed by the window manager after it was placed: placed again, now that its title bar
    // is known.
    if (isVisible() && decoration() != placedWith_) {
        controller_.windowDecorationDidChange();
    }
}

void HistoryPanelWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    reportFrame();
}

void HistoryPanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reportFrame();
}

void HistoryPanelWindow::closeEvent(QCloseEvent* event) {
    controller_.windowWillClose();
    event->accept();
}

bool HistoryPanelWindow::event(QEvent* event) {
    // The window manager has framed the window by the time it gives it the keyboard: at the
    // first showing its title bar is known only then, after the window was placed.
    if (event->type() == QEvent::WindowActivate) {
        checkDecoration();
    }
    return QWidget::event(event);
}

bool HistoryPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return false;
    }
    // Every key of this window, once, as it first arrives: at the widget with the keyboard, or at
    // the window when none has it.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr ? widget != focus : widget != this) {
        return false;
    }
    return handleKey(widget, static_cast<QKeyEvent*>(event));
}

bool HistoryPanelWindow::handleKey(QObject* target, QKeyEvent* event) {
    Q_UNUSED(target);
    const int key = event->key();
    const bool isModifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta ||
                            key == Qt::Key_Alt || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
    if (isModifier) {
        // Qt has no event for a change of the modifiers alone: the press or release of a
        // modifier key is one, with that key's own modifier added or taken away.
        Qt::KeyboardModifiers modifiers = event->modifiers();
        Qt::KeyboardModifier own = Qt::NoModifier;
        switch (key) {
        case Qt::Key_Shift:
            own = Qt::ShiftModifier;
            break;
        case Qt::Key_Control:
            own = Qt::ControlModifier;
            break;
        case Qt::Key_Alt:
            own = Qt::AltModifier;
            break;
        default:
            own = Qt::MetaModifier;
            break;
        }
        modifiers.setFlag(own, event->type() == QEvent::KeyPress);
        controller_.handleKey(PanelKeyTranslation::flagsChanged(modifiers), {});
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    PanelResponder responder;
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        if (field == view_->searchField()) {
            responder.kind = PanelResponder::Kind::searchField;
            responder.text = field->text();
            responder.selectionLength = field->selectedText().size();
        } else {
            responder.kind = PanelResponder::Kind::otherTextField;
        }
    }
    QWidget* before = QApplication::focusWidget();
    if (controller_.handleKey(PanelKeyTranslation::keyDown(*event), responder)) {
        return true;
    }
    QWidget* after = QApplication::focusWidget();
    if (after != before && after == view_->searchField()) {
        // The key that moved the keyboard into the search field is typed there, after its
        // text.
        QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                        event->nativeVirtualKey(), event->nativeModifiers(), event->text(),
                        event->isAutoRepeat(), quint16(event->count()));
        QCoreApplication::sendEvent(after, &typed);
        return true;
    }
    return false;
}

} // namespace vellomira
