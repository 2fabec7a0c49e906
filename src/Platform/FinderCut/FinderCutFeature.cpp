#include "Platform/FinderCut/FinderCutFeature.h"

#include "Features/ClipboardHistory/HotKeyCombo.h"

#include "Features/FinderCut/FinderCutError.h"
#include "Host/Applications.h"
#include "Host/Clock.h"
#include "Host/Pasteboard.h"
#include "Host/Scheduler.h"
#include "Host/SystemEnvironment.h"
#include "Host/WorkQueue.h"
#include "Platform/FinderCut/FinderAXAdapter.h"
#include "Platform/FinderCut/FinderContextMonitor.h"
#include "Platform/FinderCut/FinderCutRuntimePolicy.h"
#include "Platform/FinderCut/FinderOperationToken.h"

namespace vellomira {

namespace Policy = FinderCutRuntimePolicy;

namespace {

constexpr std::uint64_t tapMask = EventTaps::maskOf(
    {InputEventType::keyDown, InputEventType::keyUp, InputEventType::leftMouseDown,
     InputEventType::rightMouseDown, InputEventType::otherMouseDown, InputEventType::scrollWheel});

FinderCutActivity activityOf(const FinderCutState& state) {
    switch (state.kind()) {
    case FinderCutState::Kind::awaitingCopy:
        return FinderCutActivity::preparing;
    case FinderCutState::Kind::armed:
        return FinderCutActivity::ready;
    case FinderCutState::Kind::idle:
        break;
    }
    return FinderCutActivity::idle;
}

} // namespace

const QString FinderCutFeature::featureID = QStringLiteral("finder-cut");
const QString FinderCutFeature::queueLabel = QStringLiteral("app.vellomira.finder-cut");

FinderCutFeature::FinderCutFeature(FinderHosts hosts, ActivityHandler onActivity,
                                   FailureHandler onFailure)
    : FinderTapFeature(std::move(hosts), std::move(onFailure), queueLabel, tapMask,
                       QStringLiteral("Necesita Finder, que solo existe en macOS. En Linux, tu "
                                      "gestor de archivos ya corta y mueve con Ctrl+X y Ctrl+V.")),
      onActivity_(std::move(onActivity)) {}

FeatureDescriptor FinderCutFeature::descriptor() const {
    return {
        featureID,
        QStringLiteral("Cortar archivos con ") +
            HotKeyCombo::notation(HotKeyCombo::Modifiers::command, QStringLiteral("X")),
        QStringLiteral(
            "Corta y mueve archivos en el gestor de archivos sin reemplazar los comandos de otras "
            "apps."),
        true};
}

bool FinderCutFeature::hasPendingCut() const {
    return machine_.state().kind() == FinderCutState::Kind::armed;
}

// Start and stop ---------------------------------------------------------------------------

void FinderCutFeature::start(const QUuid& runID) {
    if (isRunning()) {
        return;
    }
    if (!hosts().system->isAccessibilityTrusted()) {
        throw FinderCutError::permission();
    }
    if (!hosts().accessibility) {
        throw FinderCutError::unavailable();
    }
    const FinderCommandNames names =
        FinderCommandNames::installed(*hosts().bundles, hosts().finderBundlePath);
    names_ = names;
    begin(runID, names);
}

void FinderCutFeature::begin(const QUuid& runID, const FinderCommandNames& names) {
    // Stays until stop() even when no tap can be made.
    adapter_ = std::make_shared<FinderAXAdapter>(names, hosts());
    if (!beginRun(runID)) {
        throw FinderCutError::eventTap();
    }
}

bool FinderCutFeature::restart(const QUuid& runID) {
    // The titles of this start: the tap's callback must not read the bundle again.
    if (!names_) {
        return false;
    }
    try {
        begin(runID, *names_);
        return true;
    } catch (const FinderCutError&) {
        // No tap again: the run ends, and the caller reports it.
        stop();
        return false;
    }
}

void FinderCutFeature::stop() {
    endRun();
    refreshPending_ = false;
    invalidate(true);
    adapter_.reset();
    suppressedKeys_.clear();
}

void FinderCutFeature::finderLeft() {
    dropContext();
    publishActivity();
}

void FinderCutFeature::finderQuit() {
    invalidate(true);
}

// The event tap -----------------------------------------------------------------------------

bool FinderCutFeature::handle(const InputEvent& event) {
    if (!isRunning()) {
        return true;
    }
    if (Policy::isClipboardHistoryPaste(event.marker) || event.marker == Policy::finderCutMarker) {
        return true;
    }
    const std::int64_t key = event.keyCode;
    switch (event.type) {
    case InputEventType::keyUp:
        return suppressedKeys_.erase(key) == 0;
    case InputEventType::leftMouseDown:
    case InputEventType::rightMouseDown:
    case InputEventType::otherMouseDown:
    case InputEventType::scrollWheel:
        dropContext();
        publishActivity();
        return true;
    case InputEventType::keyDown:
        break;
    default:
        return true;
    }
    if (suppressedKeys_.contains(key)) {
        return false;
    }
    const bool targetsFinder = keyTargetsFinder(event);
    const bool finderFrontmost = monitor().finderFrontmost();
    if (!finderFrontmost || !targetsFinder) {
        return true;
    }
    switch (Policy::keyAction(key, event.flags, finderFrontmost, targetsFinder)) {
    case Policy::KeyAction::pass:
        return true;
    case Policy::KeyAction::clearContext:
        dropContext();
        publishActivity();
        return true;
    case Policy::KeyAction::cancelIntent:
        invalidate(true);
        return true;
    case Policy::KeyAction::cut:
        return cutOrPaste(event, true);
    case Policy::KeyAction::paste:
        return cutOrPaste(event, false);
    }
    return true;
}

bool FinderCutFeature::cutOrPaste(const InputEvent& event, bool isCut) {
    const auto front = hosts().applications->frontmost();
    const bool usable = isFinder(front) && cached_ && cached_->processID() == front->processID &&
                        Policy::snapshotIsFresh(cached_->capturedAt(), cachedRevision_,
                                                hosts().clock->uptime(), monitor().revision()) &&
                        (!busy_ || isInspecting_) && adapter_ && finder_ && runID();
    if (!usable) {
        // What was seen of the file manager cannot be trusted for this key, so neither can a
        // pending cut: the key goes on as the file manager's own.
        resetMachine();
        publishActivity();
        return true;
    }
    QUuid selectionIdentity;
    FinderCutContext context = FinderCutContext::unknown();
    FinderCutEffect effect = FinderCutEffect::passThrough();
    if (isCut) {
        if (cached_->files().isEmpty()) {
            return true;
        }
        selectionIdentity = QUuid::createUuid();
        context = FinderCutContext::fileSelection(*finder_, selectionIdentity);
        effect = machine_.cut(FinderCutEnvironment(context, boardCount_, true, true));
    } else {
        const qint64 live = hosts().pasteboard->changeCount();
        const FinderCutState state = machine_.state();
        if (state.kind() != FinderCutState::Kind::armed || !copied_ ||
            !Policy::canAdmitPaste(state.copy()->changeCount, live)) {
            // Something else was copied since: this is the file manager's own paste.
            invalidate(true);
            return true;
        }
        context = FinderCutContext::destination(*finder_);
        effect = machine_.paste(FinderCutEnvironment(context, live, true, true), state.copy());
    }
    publishActivity();
    if (effect.kind() == FinderCutEffect::Kind::passThrough) {
        copied_.reset();
        return true;
    }
    suppressedKeys_.insert(event.keyCode);
    auto snapshot = std::exchange(cached_, nullptr);
    std::optional<FinderClipboardSnapshot> taken = copied_;
    if (!isCut) {
        copied_.reset();
    }
    submit(effect, std::move(snapshot), std::move(taken), selectionIdentity, context);
    return false;
}

// Queued work -------------------------------------------------------------------------------

void FinderCutFeature::submit(const FinderCutEffect& effect,
                              std::shared_ptr<const FinderAXSnapshot> snapshot,
                              std::optional<FinderClipboardSnapshot> taken,
                              const QUuid& selectionIdentity, const FinderCutContext& context) {
    if (token_) {
        token_->cancel();
    }
    token_ = std::make_shared<FinderOperationToken>();
    busy_ = true;
    isInspecting_ = false;
    const std::weak_ptr<int> alive = lifetime();
    queue().async([this, alive, token = token_, effect, adapter = adapter_,
                   snapshot = std::move(snapshot), taken = std::move(taken),
                   scheduler = hosts().scheduler, run = runID(), finder = *finder_,
                   selectionIdentity, context] {
        std::optional<FinderClipboardSnapshot> proven;
        bool moved = false;
        if (token->isValid()) {
            const auto isAllowed = [token] { return token->isValid(); };
            if (effect.kind() == FinderCutEffect::Kind::copyInFinder) {
                proven = adapter->copy(*snapshot, isAllowed);
            } else if (taken) {
                moved = adapter->move(*snapshot, *taken, isAllowed);
            }
        }
        scheduler->post(
            [this, alive, token, effect, proven, moved, run, finder, selectionIdentity, context] {
                if (alive.lock()) {
                    finishOperation(token, effect, proven, moved, run, finder, selectionIdentity,
                                    context);
                }
            });
    });
}

void FinderCutFeature::finishOperation(const std::shared_ptr<FinderOperationToken>& token,
                                       const FinderCutEffect& effect,
                                       const std::optional<FinderClipboardSnapshot>& proven,
                                       bool moved, const std::optional<QUuid>& run,
                                       const FinderInstance& finder, const QUuid& selectionIdentity,
                                       const FinderCutContext& context) {
    if (token_ != token) {
        return;
    }
    busy_ = false;
    if (runID() != run || !isRunning()) {
        return;
    }
    if (!token->isValid()) {
        resetMachine();
        ++cancelledOperations_;
        publishActivity();
        return;
    }
    if (effect.kind() == FinderCutEffect::Kind::copyInFinder) {
        const qint64 live = hosts().pasteboard->changeCount();
        std::optional<VerifiedFinderCopy> verified;
        if (proven && proven->count == live) {
            verified =
                VerifiedFinderCopy(finder, selectionIdentity, QUuid::createUuid(), proven->count);
        }
        machine_.confirmCopy(
            *effect.request(), verified,
            FinderCutEnvironment(context, live, true, hosts().system->isAccessibilityTrusted()));
        if (hasPendingCut()) {
            copied_ = proven;
            boardCount_ = proven->count;
        } else {
            copied_.reset();
            ++cancelledOperations_;
        }
    } else if (!moved) {
        ++cancelledOperations_;
    }
    publishActivity();
    refresh();
}

void FinderCutFeature::refresh() {
    const auto front = beginRefresh();
    if (!front) {
        return;
    }
    const qint64 count = hosts().pasteboard->changeCount();
    if (hasPendingCut() && count != boardCount_) {
        // Something else was copied since the proof.
        resetMachine();
        publishActivity();
    }
    boardCount_ = count;
    if (busy_) {
        refreshPending_ = true;
        return;
    }
    if (!adapter_) {
        return;
    }
    if (!finder_ || finder_->processID != front->processID) {
        finder_ = FinderInstance(front->processID, QUuid::createUuid());
    }
    const quint64 revision = monitor().revision();
    // Nothing is in flight, so the previous token is simply replaced.
    token_ = std::make_shared<FinderOperationToken>();
    busy_ = true;
    isInspecting_ = true;
    const std::weak_ptr<int> alive = lifetime();
    queue().async([this, alive, token = token_, adapter = adapter_, processID = front->processID,
                   scheduler = hosts().scheduler, run = runID(), revision] {
        std::shared_ptr<const FinderAXSnapshot> snapshot;
        bool editing = false;
        if (token->isValid()) {
            snapshot = adapter->inspect(processID);
        }
        // Without a file view, a name being edited may have the keyboard.
        if (token->isValid() && !snapshot) {
            editing = adapter->isEditingText(processID);
        }
        scheduler->post([this, alive, token, snapshot, editing, run, revision] {
            if (alive.lock()) {
                finishInspection(token, snapshot, editing, run, revision);
            }
        });
    });
}

void FinderCutFeature::finishInspection(const std::shared_ptr<FinderOperationToken>& token,
                                        std::shared_ptr<const FinderAXSnapshot> snapshot,
                                        bool editing, const std::optional<QUuid>& run,
                                        quint64 revision) {
    if (token_ != token) {
        return;
    }
    busy_ = false;
    isInspecting_ = false;
    if (runID() != run) {
        return;
    }
    if (token->isValid() && isRunning()) {
        cached_ = std::move(snapshot);
        cachedRevision_ = revision;
        if (editing) {
            resetMachine();
            publishActivity();
        }
    }
    if (refreshPending_) {
        refreshPending_ = false;
        refresh();
    }
}

// State -------------------------------------------------------------------------------------

void FinderCutFeature::dropContext() {
    cached_.reset();
    if (token_) {
        token_->cancel();
    }
}

void FinderCutFeature::resetMachine() {
    machine_.invalidate();
    copied_.reset();
}

void FinderCutFeature::invalidate(bool all) {
    dropContext();
    if (all) {
        resetMachine();
        // The next refresh starts a new lifetime, so nothing proven before can match it.
        finder_.reset();
    }
    publishActivity();
}

void FinderCutFeature::cancelPendingCut() {
    invalidate(true);
}

void FinderCutFeature::publishActivity() {
    const FinderCutActivity current = activityOf(machine_.state());
    if (current == activity_) {
        return;
    }
    activity_ = current;
    if (onActivity_) {
        onActivity_(current);
    }
}

} // namespace vellomira
