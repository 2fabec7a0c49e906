#include "Platform/FinderKeys/FinderKeysFeature.h"

#include "Host/Applications.h"
#include "Host/Clock.h"
#include "Host/InputEventPoster.h"
#include "Host/Scheduler.h"
#include "Host/SystemEnvironment.h"
#include "Host/WorkQueue.h"
#include "Platform/FinderCut/FinderAXAdapter.h"
#include "Platform/FinderCut/FinderContextMonitor.h"
#include "Platform/FinderCut/FinderCutRuntimePolicy.h"
#include "Platform/FinderCut/FinderOperationToken.h"
#include "Platform/FinderKeys/FinderKeysError.h"

namespace vellomira {

namespace {

// After acting, the file manager needs a moment before its reaction shows in what is read.
constexpr double refreshDelay = 0.15;

constexpr std::uint64_t tapMask = EventTaps::maskOf(
    {InputEventType::keyDown, InputEventType::keyUp, InputEventType::leftMouseDown,
     InputEventType::rightMouseDown, InputEventType::otherMouseDown});

// The file manager's own keys for the three actions.
constexpr std::int64_t keyReturn = 36;
constexpr std::int64_t keyDelete = 51;
constexpr std::int64_t keyDownArrow = 125;

} // namespace

const QString FinderKeysFeature::featureID = QStringLiteral("finder-keys");
const QString FinderKeysFeature::queueLabel = QStringLiteral("app.vellomira.finder-keys");

FinderKeysFeature::FinderKeysFeature(FinderHosts hosts, FailureHandler onFailure)
    : FinderTapFeature(std::move(hosts), std::move(onFailure), queueLabel, tapMask,
                       QStringLiteral("Necesita Finder, que solo existe en macOS. En Linux, tu "
                                      "gestor de archivos ya abre con Enter, renombra con F2 y "
                                      "manda a la Papelera con Supr.")),
      adapter_(std::make_shared<FinderAXAdapter>(FinderCommandNames(), this->hosts())) {}

FeatureDescriptor FinderKeysFeature::descriptor() const {
    return {featureID, QStringLiteral("Teclas de Windows en el gestor de archivos"),
            QStringLiteral(
                "Enter abre, F2 renombra y Supr manda a la Papelera en el gestor de archivos."),
            true};
}

// Start and stop ---------------------------------------------------------------------------

void FinderKeysFeature::start(const QUuid& runID) {
    if (isRunning()) {
        return;
    }
    if (!hosts().system->isAccessibilityTrusted()) {
        throw FinderKeysError::permission();
    }
    if (!hosts().accessibility) {
        throw FinderKeysError::unavailable();
    }
    if (!beginRun(runID)) {
        throw FinderKeysError::eventTap();
    }
}

bool FinderKeysFeature::restart(const QUuid& runID) {
    return beginRun(runID);
}

void FinderKeysFeature::stop() {
    endRun();
    refreshPending_ = false;
    dropView();
    if (trashToken_) {
        trashToken_->cancel();
        trashToken_.reset();
    }
    // Keys taken over are forgotten, so their releases pass.
    interceptor_.reset();
}

void FinderKeysFeature::finderLeft() {
    dropView();
}

void FinderKeysFeature::finderQuit() {
    dropView();
}

// The event tap -----------------------------------------------------------------------------

bool FinderKeysFeature::handle(const InputEvent& event) {
    if (!isRunning() || event.marker == marker) {
        return true;
    }
    switch (event.type) {
    case InputEventType::leftMouseDown:
    case InputEventType::rightMouseDown:
    case InputEventType::otherMouseDown:
        if (trashToken_) {
            trashToken_->cancel();
        }
        if (monitor().finderFrontmost()) {
            invalidateContext(true);
        }
        return true;
    case InputEventType::keyUp:
        return interceptor_.keyUp(event.keyCode) == FinderKeyAction::pass;
    case InputEventType::keyDown:
        break;
    default:
        return true;
    }
    const std::optional<FinderFocusedFileView> view = freshView();
    const bool targetsFinder = keyTargetsFinder(event);
    const FinderKeysContext context{monitor().finderFrontmost(), targetsFinder, view.has_value(),
                                    view && !view->selection.isEmpty()};
    const FinderKeyAction action = interceptor_.keyDown(
        event.keyCode, event.flags, event.autorepeat != 0, enabledKeys_, context);
    if (cancelsPendingTrash(action) && trashToken_) {
        trashToken_->cancel();
    }
    switch (action) {
    case FinderKeyAction::pass:
        return true;
    case FinderKeyAction::invalidateContext:
        invalidateContext(true);
        return true;
    case FinderKeyAction::suppress:
        return false;
    case FinderKeyAction::open:
    case FinderKeyAction::rename:
    case FinderKeyAction::moveToTrash:
        break;
    }
    if (!view) {
        return false;
    }
    if (action == FinderKeyAction::rename) {
        post(keyReturn, 0, view->processID);
    } else if (action == FinderKeyAction::open) {
        post(keyDownArrow, InputEventFlags::command, view->processID);
    } else {
        moveToTrash(*view);
    }
    invalidateContext(true);
    return false;
}

std::optional<FinderFocusedFileView> FinderKeysFeature::freshView() {
    const auto front = hosts().applications->frontmost();
    if (!cached_ || !front || front->processID != cached_->processID ||
        !FinderCutRuntimePolicy::snapshotIsFresh(cachedAt_, cachedRevision_,
                                                 hosts().clock->uptime(), monitor().revision())) {
        return std::nullopt;
    }
    return cached_;
}

void FinderKeysFeature::dropView() {
    cached_.reset();
    ++epoch_;
}

void FinderKeysFeature::invalidateContext(bool refreshSoon) {
    dropView();
    if (refreshSoon) {
        const std::weak_ptr<int> alive = lifetime();
        hosts().scheduler->schedule(refreshDelay, [this, alive] {
            if (alive.lock()) {
                refresh();
            }
        });
    }
}

void FinderKeysFeature::post(std::int64_t keyCode, std::uint64_t flags, qint32 processID) {
    InputEvent key;
    key.type = InputEventType::keyDown;
    key.keyCode = keyCode;
    key.flags = flags;
    key.marker = marker;
    key.targetProcessID = processID;
    key.timestamp = hosts().clock->uptime();
    // Without its key-down, a key-up would reach the file manager for nothing.
    if (!hosts().keyPoster->post(key)) {
        return;
    }
    key.type = InputEventType::keyUp;
    hosts().keyPoster->post(key);
}

void FinderKeysFeature::moveToTrash(const FinderFocusedFileView& view) {
    trashToken_ = std::make_shared<FinderOperationToken>();
    const std::weak_ptr<int> alive = lifetime();
    queue().async([this, alive, token = trashToken_, adapter = adapter_, view,
                   scheduler = hosts().scheduler] {
        if (!token->isValid()) {
            return;
        }
        const auto current = adapter->focusedFileView(view.processID);
        if (!current || !view.isSameSelection(*current)) {
            return;
        }
        // Posted from the main thread, where every cancellation happens: a cancellation
        // either comes before this check or after the keys went out, and no lock is held
        // while posting.
        scheduler->post([this, alive, token, processID = view.processID] {
            if (alive.lock() && token->isValid()) {
                post(keyDelete, InputEventFlags::command, processID);
            }
        });
    });
}

// Refreshing ---------------------------------------------------------------------------------

void FinderKeysFeature::refresh() {
    const auto front = beginRefresh();
    if (!front) {
        return;
    }
    if (busy_) {
        refreshPending_ = true;
        return;
    }
    busy_ = true;
    const std::weak_ptr<int> alive = lifetime();
    queue().async([this, alive, adapter = adapter_, processID = front->processID,
                   clock = hosts().clock, scheduler = hosts().scheduler, run = runID(),
                   epoch = epoch_, revision = monitor().revision()] {
        const double at = clock->uptime();
        const auto view = adapter->focusedFileView(processID);
        scheduler->post([this, alive, view, at, run, epoch, revision] {
            if (alive.lock()) {
                finishRead(view, at, run, epoch, revision);
            }
        });
    });
}

void FinderKeysFeature::finishRead(const std::optional<FinderFocusedFileView>& view, double at,
                                   const std::optional<QUuid>& run, quint64 epoch,
                                   quint64 revision) {
    busy_ = false;
    if (!isRunning() || runID() != run) {
        return;
    }
    if (epoch == epoch_) {
        cached_ = view;
        cachedAt_ = at;
        cachedRevision_ = revision;
    }
    if (refreshPending_) {
        refreshPending_ = false;
        refresh();
    }
}

} // namespace vellomira
