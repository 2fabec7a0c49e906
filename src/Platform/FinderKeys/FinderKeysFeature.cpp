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

#include <cmath>

namespace vellomira {

namespace {

// As for the cut utility's tap: at once the first time, then at most once a minute.
constexpr double tapRestartInterval = 60.0;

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
    : hosts_(std::move(hosts)), onFailure_(std::move(onFailure)),
      adapter_(std::make_shared<FinderAXAdapter>(FinderCommandNames(), hosts_)),
      tapRestart_(tapRestartInterval) {}

// Releases the tap and the watching without reporting: whoever would hear it may be gone.
FinderKeysFeature::~FinderKeysFeature() {
    tap_.reset();
    monitor_.reset();
}

FeatureDescriptor FinderKeysFeature::descriptor() const {
    return {featureID, QStringLiteral("Teclas de Windows en Finder"),
            QStringLiteral("Enter abre, F2 renombra y Supr manda a la Papelera en Finder."), true};
}

std::optional<QString> FinderKeysFeature::unavailableReason() const {
    if (!unavailableReason_) {
        unavailableReason_ =
            hasFinder(hosts_)
                ? std::nullopt
                : std::optional(QStringLiteral(
                      "Necesita Finder, que solo existe en macOS. En Linux, tu gestor de archivos "
                      "ya abre con Enter, renombra con F2 y manda a la Papelera con Supr."));
    }
    return *unavailableReason_;
}

// Start and stop ---------------------------------------------------------------------------

void FinderKeysFeature::start(const QUuid& runID) {
    if (isRunning_) {
        return;
    }
    if (!hosts_.system->isAccessibilityTrusted()) {
        throw FinderKeysError::permission();
    }
    if (!hosts_.accessibility) {
        throw FinderKeysError::unavailable();
    }
    begin(runID);
}

void FinderKeysFeature::begin(const QUuid& runID) {
    if (!queue_) {
        queue_ = hosts_.workQueues->make(queueLabel);
    }
    const std::weak_ptr<int> alive = alive_;
    auto tap = hosts_.eventTaps->create(
        EventTaps::Option::active, tapMask,
        [this, alive](const InputEvent& event) { return alive.lock() ? handle(event) : true; });
    if (!tap) {
        throw FinderKeysError::eventTap();
    }
    tap_ = std::move(tap);
    runID_ = runID;
    isRunning_ = true;
    tap_->setEnabled(true);
    monitor().start();
}

void FinderKeysFeature::stop() {
    isRunning_ = false;
    runID_.reset();
    refreshPending_ = false;
    if (monitor_) {
        monitor_->stop();
    }
    dropView();
    if (trashToken_) {
        trashToken_->cancel();
        trashToken_.reset();
    }
    if (tap_) {
        tap_->setEnabled(false);
        tap_.reset();
    }
    // Keys taken over are forgotten, so their releases pass.
    interceptor_.reset();
}

FinderContextMonitor& FinderKeysFeature::monitor() {
    if (!monitor_) {
        const std::weak_ptr<int> alive = alive_;
        const auto forget = [this, alive] {
            if (alive.lock()) {
                dropView();
            }
        };
        monitor_ = std::make_unique<FinderContextMonitor>(
            hosts_.applications, hosts_.accessibility, hosts_.scheduler,
            [this, alive] {
                if (alive.lock()) {
                    refresh();
                }
            },
            forget, forget);
    }
    return *monitor_;
}

void FinderKeysFeature::reportFailure(const QUuid& runID) {
    if (onFailure_) {
        onFailure_(runID);
    }
}

void FinderKeysFeature::recoverTap(bool afterTimeout) {
    if (!runID_) {
        return;
    }
    const QUuid id = *runID_;
    stop();
    const double now = hosts_.clock->uptime();
    if (afterTimeout && std::isfinite(now) && tapRestart_.allowsRestart(now) &&
        hosts_.system->isAccessibilityTrusted()) {
        try {
            begin(id);
            return;
        } catch (const FinderKeysError&) {
            // A tap that cannot be made again ends the run; reported below.
        }
    }
    reportFailure(id);
}

// The event tap -----------------------------------------------------------------------------

bool FinderKeysFeature::handle(const InputEvent& event) {
    switch (event.type) {
    case InputEventType::tapDisabledByTimeout:
        recoverTap(true);
        return true;
    case InputEventType::tapDisabledByUserInput:
        recoverTap(false);
        return true;
    default:
        break;
    }
    if (!isRunning_ || event.marker == marker) {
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
    const auto front = hosts_.applications->frontmost();
    const bool targetsFinder =
        front && front->identifier == FinderCutRuntimePolicy::finderBundleIdentifier &&
        front->processID == event.targetProcessID;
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
    const auto front = hosts_.applications->frontmost();
    if (!cached_ || !front || front->processID != cached_->processID ||
        !FinderCutRuntimePolicy::snapshotIsFresh(cachedAt_, cachedRevision_, hosts_.clock->uptime(),
                                                 monitor().revision())) {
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
        const std::weak_ptr<int> alive = alive_;
        hosts_.scheduler->schedule(refreshDelay, [this, alive] {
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
    key.timestamp = hosts_.clock->uptime();
    // Without its key-down, a key-up would reach the file manager for nothing.
    if (!hosts_.keyPoster->post(key)) {
        return;
    }
    key.type = InputEventType::keyUp;
    hosts_.keyPoster->post(key);
}

void FinderKeysFeature::moveToTrash(const FinderFocusedFileView& view) {
    trashToken_ = std::make_shared<FinderOperationToken>();
    const std::weak_ptr<int> alive = alive_;
    queue_->async(
        [this, alive, token = trashToken_, adapter = adapter_, view, scheduler = hosts_.scheduler] {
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
    if (!isRunning_ || !runID_) {
        return;
    }
    if (!hosts_.system->isAccessibilityTrusted()) {
        // Taken before stop() forgets it, so that the failure reaches the controller.
        const QUuid id = *runID_;
        stop();
        reportFailure(id);
        return;
    }
    if (!tap_ || !tap_->isEnabled()) {
        recoverTap(true);
        return;
    }
    const auto front = hosts_.applications->frontmost();
    if (!front || front->identifier != FinderCutRuntimePolicy::finderBundleIdentifier) {
        monitor().leave();
        return;
    }
    monitor().observe(front->processID);
    if (busy_) {
        refreshPending_ = true;
        return;
    }
    busy_ = true;
    const std::weak_ptr<int> alive = alive_;
    queue_->async([this, alive, adapter = adapter_, processID = front->processID,
                   clock = hosts_.clock, scheduler = hosts_.scheduler, run = runID_, epoch = epoch_,
                   revision = monitor().revision()] {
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
    if (!isRunning_ || runID_ != run) {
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
