#include "App/ClipboardHistory/PanelKeyboard.h"

#include "Host/Linux/X11FocusEvents.h"

#include <QEvent>
#include <QWidget>

namespace vellomira {

PanelKeyboard::PanelKeyboard(QWidget& window, std::function<void(KeyboardFocusChange)> onChange)
    : onChange_(std::move(onChange)) {
    if (X11FocusEvents::isAvailable()) {
        // No id, and so nothing followed, until the native window is made.
        display_ = std::make_unique<X11FocusEvents>(
            [&window] { return quint32(window.internalWinId()); },
            [this](KeyboardFocusChange change) { onChange_(change); });
    } else {
        window.installEventFilter(this);
    }
}

PanelKeyboard::~PanelKeyboard() = default;

bool PanelKeyboard::eventFilter(QObject* watched, QEvent* event) {
    Q_UNUSED(watched);
    if (event->type() == QEvent::WindowActivate) {
        onChange_(KeyboardFocusChange::gained);
    } else if (event->type() == QEvent::WindowDeactivate) {
        onChange_(KeyboardFocusChange::lost);
    }
    return false;
}

} // namespace vellomira
