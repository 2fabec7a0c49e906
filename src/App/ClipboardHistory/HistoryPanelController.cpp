#include "App/ClipboardHistory/HistoryPanelController.h"

#include "App/ClipboardHistory/ClipboardPresentation.h"

#include "Features/ClipboardHistory/PanelKeymap.h"
#include "Host/Clock.h"
#include "Host/InputEvent.h"
#include "Host/PreviewPanel.h"
#include "Host/Scheduler.h"
#include "Host/ScreenPlacement.h"
#include "Host/Screens.h"
#include "Host/SoundPlayer.h"
#include "Host/UserDefaults.h"

#include <QPointer>
#include <QStringList>
#include <cmath>

namespace vellomira {

namespace {

// The frame as the window system keeps it: the frame, then the frame of its screen, in whole
// points, each number followed by a space.
QString encodeFrame(const DesktopRect& frame, const DesktopRect& screen) {
    QString text;
    for (const double value : {frame.x, frame.y, frame.width, frame.height, screen.x, screen.y,
                               screen.width, screen.height}) {
        text += QString::number(qRound64(value)) + QLatin1Char(' ');
    }
    return text;
}

// Far beyond any desktop, and small enough that the window's whole-pixel geometry, sums of a
// few of these, never leaves the integers.
constexpr double farthestPoint = 1 << 24;

// A frame the defaults file gives; nothing when it does not read as one. The file is text
// anyone may edit: "nan", "inf" or "1e308" read as numbers, and would otherwise reach the
// conversion of the frame to whole pixels.
std::optional<DesktopRect> decodeFrame(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4) {
        return std::nullopt;
    }
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(values[i]) || std::abs(values[i]) > farthestPoint) {
            return std::nullopt;
        }
    }
    if (values[2] <= 0 || values[3] <= 0) {
        return std::nullopt;
    }
    return DesktopRect{values[0], values[1], values[2], values[3]};
}

// Keys that type nothing the search field could take: control characters and the characters
// the window system gives function keys.
bool typesNothing(char32_t scalar) {
    return scalar < 32 || scalar == 127 || (scalar >= 0xF700 && scalar <= 0xF8FF);
}

} // namespace

const QString HistoryPanelController::frameKey =
    QStringLiteral("NSWindow Frame ClipboardHistoryPanel");
const QString HistoryPanelController::title = QStringLiteral("Historial del portapapeles");

HistoryPanelController::HistoryPanelController(ClipboardPanelFeature& feature,
                                               HistoryPanelHosts hosts, WindowFactory makeWindow,
                                               QObject* parent)
    : QObject(parent), feature_(feature), hosts_(std::move(hosts)),
      makeWindow_(std::move(makeWindow)) {
    model_ = std::make_unique<HistoryPanelModel>(
        feature_,
        HistoryPanelModel::Services{*hosts_.scheduler, *hosts_.clock, *hosts_.announcer,
                                    *hosts_.launcher, hosts_.calendar, *hosts_.workQueues});
    const QPointer<HistoryPanelController> controller(this);
    // Each callback holds the controller weakly: a call after it is gone does nothing. The
    // pointer is read once: each read of a weak pointer may find it gone.
    const auto forward = [controller](void (HistoryPanelController::*method)()) {
        return [controller, method] {
            if (HistoryPanelController* self = controller.data()) {
                (self->*method)();
            }
        };
    };
    model_->onHide = forward(&HistoryPanelController::hide);
    model_->onReveal = forward(&HistoryPanelController::reveal);
    model_->onQuickLook = forward(&HistoryPanelController::toggleQuickLook);
    model_->onOpenSettings = [controller] {
        if (HistoryPanelController* self = controller.data()) {
            self->onOpenSettings();
        }
    };
    model_->onGrantAccessibility = [controller] {
        if (HistoryPanelController* self = controller.data()) {
            self->onGrantAccessibility();
        }
    };

    connect(&feature_, &ClipboardPanelFeature::settingsChanged, this, [this] {
        if (panel_) {
            panel_->setFloating(keepOnTop());
        }
    });
    // A panel kept on top pastes into whichever window the user went to last, also another
    // window of the same application; where windows cannot be told apart, into the application.
    const auto follow = [controller](const std::optional<Applications::Application>& application,
                                     std::optional<Applications::Window> window) {
        HistoryPanelController* self = controller.data();
        if (self == nullptr || !self->isOpen_ || !self->keepOnTop() || !application ||
            application->processID == self->hosts_.processID) {
            return;
        }
        if (!window) {
            window = self->activeWindowOf(application->processID);
        }
        self->model_->setTarget(
            SourceApp{application->identifier, application->name, application->processID, window});
    };
    activations_ = hosts_.applications->observe(
        [follow](const std::optional<Applications::Application>& application) {
            follow(application, std::nullopt);
        },
        [](const Applications::Application&) {},
        [follow](const std::optional<Applications::Application>& application,
                 Applications::Window window) { follow(application, window); });
}

std::optional<Applications::Window> HistoryPanelController::activeWindowOf(qint32 processID) const {
    const std::optional<Applications::Window> window = hosts_.applications->activeWindow();
    return window && hosts_.applications->windowProcess(*window) == processID ? window
                                                                              : std::nullopt;
}

HistoryPanelController::~HistoryPanelController() = default;

bool HistoryPanelController::keepOnTop() const {
    return feature_.settings().keepOnTop;
}

void HistoryPanelController::makePanel() {
    panel_ = makeWindow_(*this);
    const std::optional<QString> saved = hosts_.defaults->stringValue(frameKey);
    const std::optional<DesktopRect> frame = saved ? decodeFrame(*saved) : std::nullopt;
    // A frame that does not read counts as none: the panel opens centred, as at the first
    // opening, instead of at the corner of the placeholder frame.
    hasSavedFrame_ = frame.has_value();
    panel_->setFrame(frame.value_or(DesktopRect{0, 0, contentWidth, contentHeight}));
}

void HistoryPanelController::show() {
    if (!panel_) {
        makePanel();
    }
    if (isOpen_ && panel_->isVisible()) {
        panel_->present();
        return;
    }
    // The window the user was typing in is the target, not just its application: the paste
    // must not land in a dialog kept above it, or in another terminal of the same server.
    std::optional<SourceApp> target;
    if (const std::optional<Applications::Application> front = hosts_.applications->frontmost()) {
        if (front->processID != hosts_.processID) {
            target = SourceApp{front->identifier, front->name, front->processID,
                               activeWindowOf(front->processID)};
        }
    }
    model_->setTarget(target);
    model_->resetIfIdle(lastClosedAt_, hosts_.clock->now());
    panel_->setFloating(keepOnTop());
    place();
    isOpen_ = true;
    optionArmed_ = false;
    model_->activate(true);
    feature_.notePanelOpened();
    focusLoss_.opened();
    panel_->present();
}

void HistoryPanelController::hide() {
    if (!isOpen_) {
        return;
    }
    isOpen_ = false;
    model_->deactivate();
    feature_.cleanupPreviewFiles();
    closeQuickLook();
    lastClosedAt_ = hosts_.clock->now();
    panel_->orderOut();
}

void HistoryPanelController::toggle() {
    if (isOpen_ && panel_ && panel_->isVisible()) {
        hide();
    } else {
        show();
    }
}

void HistoryPanelController::reveal() {
    // Brings back a panel that a choice hid: no new target, no reset, no placing.
    if (!panel_ || isOpen_) {
        return;
    }
    isOpen_ = true;
    model_->activate(false);
    focusLoss_.opened();
    panel_->present();
}

void HistoryPanelController::place() {
    const Screens::Point pointer = hosts_.screens->pointerLocation();
    std::optional<Screens::Screen> screen;
    for (const Screens::Screen& candidate : hosts_.screens->screens()) {
        if (candidate.frame.contains(pointer.x, pointer.y)) {
            screen = candidate;
            break;
        }
    }
    if (!screen) {
        screen = hosts_.screens->mainScreen();
    }
    if (!screen) {
        return;
    }
    const DesktopRect& visible = screen->visibleFrame;
    const DesktopRect current = panel_->frame();
    const double width = std::min(current.width, visible.width);
    const double height = std::min(current.height, visible.height);
    const DesktopRect kept{current.x, current.y, width, height};
    // A kept frame whose centre is on this screen may still reach past its edges (it was kept
    // at another scale or resolution): it is moved in, never left with its search field or
    // title bar out of reach.
    if (hasSavedFrame_ && visible.contains(kept.midX(), kept.midY())) {
        panel_->setFrame(ScreenPlacement::keepInside(kept, visible, panel_->decoration()));
        return;
    }
    hasSavedFrame_ = true;
    panel_->setFrame(ScreenPlacement::keepInside(
        DesktopRect{visible.midX() - width * 0.5, visible.midY() - height * 0.5, width, height},
        visible, panel_->decoration()));
}

std::optional<Screens::Screen> HistoryPanelController::screenOf(const DesktopRect& frame) const {
    const std::optional<Screens::Screen> screen =
        ScreenPlacement::screenOf(frame, hosts_.screens->screens());
    return screen ? screen : hosts_.screens->mainScreen();
}

void HistoryPanelController::windowFrameDidChange(const DesktopRect& frame) {
    const std::optional<Screens::Screen> screen = screenOf(frame);
    hosts_.defaults->setString(frameKey,
                               encodeFrame(frame, screen ? screen->frame : DesktopRect{}));
}

void HistoryPanelController::windowDecorationDidChange() {
    if (!isOpen_ || !panel_) {
        return;
    }
    const DesktopRect frame = panel_->frame();
    if (const std::optional<Screens::Screen> screen = screenOf(frame)) {
        panel_->setFrame(
            ScreenPlacement::keepInside(frame, screen->visibleFrame, panel_->decoration()));
    }
}

void HistoryPanelController::windowKeyboardChanged(KeyboardFocusChange change) {
    if (focusLoss_.isLoss(change) && isOpen_ && !keepOnTop() && !hosts_.preview->isVisible()) {
        hide();
    }
}

void HistoryPanelController::windowWillClose() {
    hide();
}

void HistoryPanelController::toggleQuickLook() {
    if (hosts_.preview->isVisible()) {
        closeQuickLook();
        return;
    }
    previews_.clear();
    const quint64 preview = ++previewSerial_;
    const QPointer<HistoryPanelController> controller(this);
    PreviewPanel::Placement placement;
    for (const QUuid& id : model_->selectedIDs()) {
        PreviewFiles files = feature_.previewURLs(id, [controller, preview, id](PreviewFiles all) {
            HistoryPanelController* self = controller.data();
            if (self != nullptr && self->previewSerial_ == preview) {
                self->previewArrived(id, std::move(all));
            }
        });
        files.setTitle(previewTitle(id));
        previews_.emplace_back(id, files);
    }
    previewURLs_ = joinedPreviews();
    if (panel_ && panel_->isVisible()) {
        placement.beside = panel_->frame();
    }
    if (previewURLs_.isEmpty()) {
        hosts_.sound->play(QStringLiteral("Beep"));
        return;
    }
    hosts_.preview->show(
        previewURLs_,
        [controller] {
            if (HistoryPanelController* self = controller.data()) {
                self->endPreview();
            }
        },
        placement);
}

PreviewFiles HistoryPanelController::joinedPreviews() const {
    PreviewFiles joined;
    for (const auto& [id, files] : previews_) {
        joined.append(files);
    }
    return joined;
}

void HistoryPanelController::previewArrived(const QUuid& id, PreviewFiles files) {
    files.setTitle(previewTitle(id));
    // The list's first files begin its every file: the rest goes in after them.
    qsizetype grownAt = 0;
    qsizetype grownBy = 0;
    for (auto& [each, shown] : previews_) {
        grownAt += shown.size();
        if (each == id) {
            grownBy = files.size() - shown.size();
            shown = files;
            break;
        }
    }
    previewURLs_ = joinedPreviews();
    if (hosts_.preview->isVisible()) {
        hosts_.preview->update(previewURLs_, grownAt, grownBy);
    }
}

QString HistoryPanelController::previewTitle(const QUuid& id) const {
    const std::optional<ClipboardItem> item = model_->store().item(id);
    // Files keep their own names; what was written to a temporary file is called by the entry.
    if (!item || HistoryPanelModel::revealableKinds().contains(item->kind)) {
        return {};
    }
    constexpr qsizetype longest = 80;
    QString line = item->text.section(QLatin1Char('\n'), 0, 0).simplified();
    if (line.size() > longest) {
        line = line.left(longest - 1).trimmed() + QStringLiteral("…");
    }
    return line.isEmpty() ? ClipboardPresentation::title(item->kind) : line;
}

void HistoryPanelController::closeQuickLook() {
    if (hosts_.preview->isVisible()) {
        hosts_.preview->close();
    }
}

void HistoryPanelController::endPreview() {
    ++previewSerial_;
    previews_.clear();
    previewURLs_ = {};
    feature_.cleanupPreviewFiles();
    if (isOpen_ && panel_->isApplicationActive()) {
        panel_->present();
    }
}

bool HistoryPanelController::handleKey(const PanelKeyEvent& event,
                                       const PanelResponder& responder) {
    if (!panel_) {
        return false;
    }
    const HotKeyCombo::Modifiers modifiers = event.modifiers();
    if (event.type == PanelKeyEvent::Type::flagsChanged) {
        // ⌥ reveals private texts only once a modifier change without it was seen since the
        // panel opened, so the ⌥ of the hot key that opened the panel reveals nothing.
        bool held = false;
        if (modifiers.contains(HotKeyCombo::Modifiers::option)) {
            held = optionArmed_;
        } else {
            optionArmed_ = true;
        }
        if (model_->optionHeld() != held) {
            model_->setOptionHeld(held);
        }
        return false;
    }

    if (responder.kind == PanelResponder::Kind::otherTextField) {
        return false;
    }
    const bool inSearch = responder.kind == PanelResponder::Kind::searchField;
    const std::optional<PanelKey> panelKey = event.key();
    if (!panelKey) {
        return false;
    }
    if (inSearch && panelKey->kind() == PanelKey::Kind::space && modifiers.isEmpty()) {
        return false;
    }
    if (const std::optional<PanelCommand> command = PanelKeymap::command(*panelKey, modifiers)) {
        if (inSearch && textEditorKeeps(*command, responder)) {
            return false;
        }
        model_->perform(*command);
        return true;
    }
    if (inSearch) {
        return false;
    }
    HotKeyCombo::Modifiers others = modifiers;
    others.remove(HotKeyCombo::Modifiers::shift);
    if (!others.isEmpty()) {
        return false;
    }
    const QList<uint> scalars = event.characters.toUcs4();
    if (scalars.isEmpty() || typesNothing(scalars.first())) {
        return false;
    }
    // The key goes on to the search field and is typed there, after its text.
    model_->focusSearch(false);
    return false;
}

bool HistoryPanelController::textEditorKeeps(const PanelCommand& command,
                                             const PanelResponder& responder) {
    switch (command.kind()) {
    case PanelCommand::Kind::move:
    case PanelCommand::Kind::extend:
        return (command.direction() == PanelDirection::left ||
                command.direction() == PanelDirection::right) &&
               !responder.text.isEmpty();
    case PanelCommand::Kind::copy:
    case PanelCommand::Kind::cut:
        return responder.selectionLength > 0;
    case PanelCommand::Kind::delete_:
    case PanelCommand::Kind::undo:
    case PanelCommand::Kind::redo:
    case PanelCommand::Kind::selectAll:
        return !responder.text.isEmpty();
    default:
        return false;
    }
}

} // namespace vellomira
