#include "App/AppVolume/VolumePanelController.h"

#include "App/AppVolume/VolumePanelContent.h"
#include "Features/AppVolume/AppVolumeKeymap.h"
#include "Features/AppVolume/PanelPlacement.h"
#include "Features/ClipboardHistory/PanelKey.h"
#include "Host/Scheduler.h"
#include "Host/ScreenPlacement.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include <QPointer>
#include <QRectF>
#include <algorithm>
#include <vector>

namespace vellomira {

namespace {

QRectF rect(const DesktopRect& frame) {
    return QRectF(frame.x, frame.y, frame.width, frame.height);
}

} // namespace

const QString VolumePanelController::windowTitle = QStringLiteral("Mezclador de volumen");

VolumePanelController::VolumePanelController(AppVolumeFeature& feature, VolumePanelHosts hosts,
                                             WindowFactory makeWindow, QObject* parent)
    : QObject(parent), feature_(feature), hosts_(std::move(hosts)),
      makeWindow_(std::move(makeWindow)) {
    model_ = std::make_unique<VolumePanelModel>(feature_);
    model_->privacySettings = hosts_.privacySettings;
    const QPointer<VolumePanelController> controller(this);
    model_->onClose = [controller] {
        if (controller) {
            controller->close();
        }
    };
}

VolumePanelController::~VolumePanelController() = default;

void VolumePanelController::setOnOpenSettings(std::function<void()> open) {
    const QPointer<VolumePanelController> controller(this);
    model_->onOpenSettings = [controller, open = std::move(open)] {
        if (controller) {
            controller->hide();
        }
        if (open) {
            open();
        }
    };
}

void VolumePanelController::show() {
    if (isOpen_) {
        return;
    }
    if (!panel_) {
        panel_ = makeWindow_(*this);
    }
    const Screens::Point pointer = hosts_.screens->pointerLocation();
    const QList<Screens::Screen> screens = hosts_.screens->screens();
    std::vector<QRectF> frames;
    frames.reserve(std::size_t(screens.size()));
    for (const Screens::Screen& screen : screens) {
        frames.push_back(rect(screen.frame));
    }
    std::optional<Screens::Screen> chosen;
    if (const std::optional<std::size_t> index =
            PanelPlacement::screenIndex(QPointF(pointer.x, pointer.y), frames)) {
        chosen = screens[qsizetype(*index)];
    } else {
        chosen = hosts_.screens->mainScreen();
    }
    if (!chosen) {
        return;
    }
    screen_ = chosen;
    isOpen_ = true;
    model_->activate();
    fitToContent();
    focusLoss_.opened();
    panel_->present();
    if (!reducesMotion()) {
        panel_->appear();
    }
}

void VolumePanelController::hide() {
    close();
}

void VolumePanelController::windowKeyboardChanged(KeyboardFocusChange change) {
    if (focusLoss_.isLoss(change)) {
        close();
    }
}

void VolumePanelController::close() {
    if (!isOpen_) {
        return;
    }
    isOpen_ = false;
    // The equaliser and the device tab stay as they were; the next opening resets them.
    model_->setInspectorID(std::nullopt);
    feature_.endObserving();
    if (panel_) {
        panel_->orderOut();
    }
}

void VolumePanelController::contentSizeChanged() {
    const QPointer<VolumePanelController> controller(this);
    hosts_.scheduler->post([controller] {
        if (controller) {
            controller->fitToContent();
        }
    });
}

void VolumePanelController::fitToContent() {
    if (!isOpen_ || !panel_ || !screen_) {
        return;
    }
    const double fitting = panel_->fittingHeight();
    const DesktopRect& visible = screen_->visibleFrame;
    const double cap = std::max(heightShare * visible.height, minimumCap);
    const double height = std::min(cap, fitting);
    if (!(height > 0)) {
        return;
    }
    const QPointF origin =
        PanelPlacement::origin(QSizeF(VolumePanelContent::width, height), rect(visible));
    // A screen narrower than the panel and its margin would leave its left part off screen.
    const DesktopRect frame = ScreenPlacement::keepInside(
        DesktopRect{origin.x(), origin.y(), VolumePanelContent::width, height}, visible);
    if (panel_->frame() == frame) {
        return;
    }
    panel_->setFrame(frame);
}

bool VolumePanelController::handleKey(const PanelKeyEvent& event, bool textFieldHasFocus,
                                      bool focusTakesArrows) {
    if (!panel_ || event.type != PanelKeyEvent::Type::keyDown) {
        return false;
    }
    // Typing goes to the preset-name field.
    if (textFieldHasFocus) {
        return false;
    }
    if (event.keyCode == tabKeyCode && hosts_.fullKeyboardAccess && hosts_.fullKeyboardAccess()) {
        // Tab moves the focus; Ctrl+Tab (command in the stored forms), the tab switch of Linux
        // desktops, switches the device tab.
        if (event.modifiers() == HotKeyCombo::Modifiers::command) {
            model_->perform(AppVolumeCommand::switchTab);
            return true;
        }
        return false;
    }
    const std::optional<PanelKey> key = event.key();
    if (!key) {
        return false;
    }
    // A slider or a menu button with the focus moves its own value with the arrows.
    const PanelKey::Kind kind = key->kind();
    if (focusTakesArrows && (kind == PanelKey::Kind::up || kind == PanelKey::Kind::down ||
                             kind == PanelKey::Kind::left || kind == PanelKey::Kind::right)) {
        return false;
    }
    const std::optional<AppVolumeCommand> command =
        AppVolumeKeymap::command(*key, event.modifiers());
    if (!command) {
        return false;
    }
    model_->perform(*command);
    return true;
}

} // namespace vellomira
