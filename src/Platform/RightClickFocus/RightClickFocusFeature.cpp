#include "Platform/RightClickFocus/RightClickFocusFeature.h"

#include "Features/RightClickFocus/RightClickEventSnapshot.h"
#include "Host/Clock.h"
#include "Host/InputEventPoster.h"
#include "Host/WindowFocusSource.h"
#include "Host/WorkQueue.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>

namespace vellomira {

namespace {

using StateKind = RightClickStateMachine::State::Kind;

bool isRightButtonEvent(InputEventType type) {
    return type == InputEventType::rightMouseDown || type == InputEventType::rightMouseUp ||
           type == InputEventType::rightMouseDragged;
}

bool isTapDisabled(InputEventType type) {
    return type == InputEventType::tapDisabledByTimeout ||
           type == InputEventType::tapDisabledByUserInput;
}

} // namespace

const char* RightClickFocusFeature::StartError::what() const noexcept {
    switch (kind_) {
    case Kind::permission:
        return "the windows of other applications cannot be driven";
    case Kind::eventTap:
        return "an event tap could not be made";
    case Kind::finishingGesture:
        return "a right-button gesture held back before the last stop is still down";
    }
    return "right-click focus cannot start";
}

QString RightClickFocusFeature::name(DiagnosticEvent event) {
    static const std::array<const char*, 19> names = {
        "started",
        "stopped",
        "downPassed",
        "downCaptured",
        "focusConfirmed",
        "focusUnconfirmed",
        "cancelledByInput",
        "cancelledByActivation",
        "cancelledByDeadline",
        "cancelledByStop",
        "cancelledByGesture",
        "tapDisabled",
        "permissionLost",
        "copyFailed",
        "destinationLost",
        "downPosted",
        "dragPosted",
        "upPosted",
        "emergencyUpPosted",
    };
    return QString::fromLatin1(names.at(static_cast<std::size_t>(event)));
}

RightClickFocusFeature::RightClickFocusFeature(RightClickFocusHosts hosts,
                                               DiagnosticCallback diagnostic,
                                               FailureCallback onFailure)
    : hosts_(std::move(hosts)), diagnostic_(std::move(diagnostic)),
      onFailure_(std::move(onFailure)),
      driver_({hosts_.windows, hosts_.clock, hosts_.isMainThread, hosts_.pause}),
      queue_(hosts_.workQueues->make(QStringLiteral("app.vellomira.right-click-focus"))),
      ownProcessID_(hosts_.ownProcessID != 0
                        ? hosts_.ownProcessID
                        : static_cast<qint32>(QCoreApplication::applicationPid())) {}

RightClickFocusFeature::~RightClickFocusFeature() {
    hosts_.scheduler->cancel(preflightWorkItem_);
}

FeatureDescriptor RightClickFocusFeature::descriptor() const {
    return FeatureDescriptor{
        QString::fromLatin1(featureID), QStringLiteral("Clic derecho con foco"),
        QStringLiteral("Enfoca la ventana antes de abrir su menú contextual."), true};
}

void RightClickFocusFeature::report(DiagnosticEvent event) const {
    if (diagnostic_) {
        diagnostic_(event);
    }
}

void RightClickFocusFeature::start(const QUuid& runID) {
    if (running_) {
        return;
    }
    if (drain_.isWaiting()) {
        throw StartError(StartError::Kind::finishingGesture);
    }
    if (!hosts_.windows->isTrusted()) {
        throw StartError(StartError::Kind::permission);
    }
    const std::weak_ptr<int> alive = alive_;
    std::unique_ptr<EventTaps::Tap> tap = hosts_.eventTaps->create(
        EventTaps::Option::active,
        EventTaps::maskOf({InputEventType::rightMouseDown, InputEventType::rightMouseUp,
                           InputEventType::rightMouseDragged, InputEventType::keyDown}),
        [this, alive](const InputEvent& event) { return alive.expired() || handle(event); });
    if (!tap) {
        throw StartError(StartError::Kind::eventTap);
    }
    std::unique_ptr<EventTaps::Tap> listenTap = hosts_.eventTaps->create(
        EventTaps::Option::listenOnly,
        EventTaps::maskOf({InputEventType::mouseMoved, InputEventType::leftMouseDown,
                           InputEventType::leftMouseDragged, InputEventType::otherMouseDown,
                           InputEventType::scrollWheel}),
        [this, alive](const InputEvent& event) {
            if (!alive.expired()) {
                observe(event);
            }
            return true;
        });
    if (!listenTap) {
        throw StartError(StartError::Kind::eventTap);
    }

    tap_ = std::move(tap);
    listenTap_ = std::move(listenTap);
    runID_ = runID;
    generation_ = QUuid::createUuid();
    buffer_ = RightClickEventBuffer();
    preflight_.invalidate();
    dwell_.reset();
    lastRightTimestamp_ = 0.0;
    running_ = true;
    report(DiagnosticEvent::started);

    tap_->setEnabled(true);
    listenTap_->setEnabled(true);
    if (hosts_.applications) {
        observation_ = hosts_.applications->observe(
            [this, alive](const std::optional<Applications::Application>& application) {
                if (!alive.expired()) {
                    activated(application);
                }
            },
            {});
    }
    latestPoint_ = hosts_.eventTaps->pointerLocation();
    inspectLatest();
}

void RightClickFocusFeature::stop() {
    if (running_) {
        report(DiagnosticEvent::stopped);
    }
    running_ = false;
    runID_.reset();
    generation_ = QUuid::createUuid();
    dwell_.reset();
    removeListenTap();
    invalidatePreflight();
    releaseUnseenPress();
    // Decided before the gesture is given up: giving up a held press lets the rest of the
    // gesture come through the tap at once, and the drain must be there to swallow it. The
    // answer is the same after the cancel, since a gesture whose release came has its button up.
    drain_.stop(physicalRightDown_, buffer_.state().kind != StateKind::idle);
    cancelPending(DiagnosticEvent::cancelledByStop);
    if (std::optional<InputEvent> release = buffer_.emergencyRelease(hosts_.clock->uptime())) {
        if (isDestinationAlive()) {
            release->targetProcessID = destination_->processID;
            hosts_.poster->post(*release);
            report(DiagnosticEvent::emergencyUpPosted);
        }
    }
    if (!drain_.isWaiting()) {
        removeTap();
    }
    candidate_.reset();
    destination_.reset();
    latestPoint_.reset();
    observation_.reset();
}

void RightClickFocusFeature::fail(DiagnosticEvent reason) {
    report(reason);
    if (runID_) {
        // Taken first: stop() forgets the run.
        const QUuid run = *runID_;
        stop();
        onFailure_(run);
    }
}

bool RightClickFocusFeature::handle(const InputEvent& event) {
    if (isTapDisabled(event.type)) {
        report(DiagnosticEvent::tapDisabled);
        if (runID_) {
            const QUuid run = *runID_;
            stop();
            if (event.type == InputEventType::tapDisabledByTimeout && !drain_.isWaiting() &&
                tapRestart_.allowsRestart(hosts_.clock->uptime())) {
                try {
                    start(run);
                } catch (const StartError&) {
                    // Reported below as the loss of the service.
                }
                if (running_) {
                    return true;
                }
            }
            onFailure_(run);
        }
        if (drain_.isWaiting() && !drainRecoveryUsed_ && hosts_.windows->isTrusted() && tap_) {
            drainRecoveryUsed_ = true;
            tap_->setEnabled(true);
        } else {
            removeTap();
        }
        return true;
    }
    if (event.marker == RightClickEventSnapshot::replayTag) {
        return true;
    }
    if (drain_.isWaiting()) {
        if (event.type == InputEventType::rightMouseUp) {
            removeTap();
            return false;
        }
        return !isRightButtonEvent(event.type);
    }
    if (!running_) {
        return true;
    }
    if (event.type == InputEventType::keyDown) {
        observe(event);
        return true;
    }
    if (!isRightButtonEvent(event.type)) {
        return true;
    }
    if (event.type == InputEventType::rightMouseDown) {
        physicalRightDown_ = true;
    } else if (event.type == InputEventType::rightMouseUp) {
        physicalRightDown_ = false;
    }
    lastRightTimestamp_ = std::max(lastRightTimestamp_, event.timestamp);
    if (!hosts_.windows->isTrusted()) {
        fail(DiagnosticEvent::permissionLost);
        return true;
    }
    if (holdUnseenPress(event)) {
        return false;
    }
    const bool eligible = isEligible(event);
    const RightClickBufferedOutput output = buffer_.receive(event, eligible);
    if (event.type == InputEventType::rightMouseDown && !output.suppressOriginal) {
        report(DiagnosticEvent::downPassed);
    }
    if (output.focusRequest && candidate_) {
        report(DiagnosticEvent::downCaptured);
        destination_ = std::exchange(candidate_, std::nullopt);
        // Where the display can, the press waits there while the window is focused.
        if (tap_ && tap_->canHold()) {
            tap_->holdPress();
        }
        focus(*destination_, *output.focusRequest);
    }
    if (buffer_.state().kind == StateKind::discarding && token_) {
        std::lock_guard lock(token_->lock);
        if (!token_->cancelled) {
            report(DiagnosticEvent::cancelledByGesture);
        }
        token_->cancelled = true;
    }
    deliver(output);
    if (buffer_.state().kind == StateKind::idle) {
        gestureEnded(event.location);
    }
    return !output.suppressOriginal;
}

bool RightClickFocusFeature::holdUnseenPress(const InputEvent& event) {
    // A pointer moved by warping it (as VNC servers and xdotool do) makes no motion the taps
    // can see: nothing has inspected the window under a press there. Where the display holds
    // the press, it waits for that inspection instead of passing untouched.
    if (event.type != InputEventType::rightMouseDown || unseenPress_ || !tap_ || !tap_->canHold() ||
        buffer_.state().kind != StateKind::idle ||
        (latestPoint_ && *latestPoint_ == event.location)) {
        return false;
    }
    invalidatePreflight();
    latestPoint_ = event.location;
    tap_->holdPress();
    unseenPress_ = event;
    const std::weak_ptr<int> alive = alive_;
    const QUuid generation = generation_;
    queue_->async([this, alive, generation, point = event.location, driver = driver_,
                   scheduler = hosts_.scheduler, own = ownProcessID_] {
        std::optional<RightClickWindowTarget> target =
            driver.inspect(point, own, heldInspectionBudget);
        scheduler->post([this, alive, generation, target = std::move(target)] {
            if (!alive.expired()) {
                unseenPressInspected(target, generation);
            }
        });
    });
    return true;
}

void RightClickFocusFeature::unseenPressInspected(
    const std::optional<RightClickWindowTarget>& target, const QUuid& generation) {
    if (!unseenPress_ || generation_ != generation) {
        return;
    }
    const InputEvent press = *std::exchange(unseenPress_, std::nullopt);
    // Given up meanwhile: the hold limit or a stop let the press go on already.
    if (!running_ || !tap_ || !tap_->isHolding()) {
        return;
    }
    candidate_ = target;
    const bool eligible = !busy_ && candidate_ && candidate_->point == press.location &&
                          !candidate_->hasKeyboardFocus &&
                          candidate_->isProcessAlive(*hosts_.windows);
    const RightClickBufferedOutput output = buffer_.receive(press, eligible);
    if (!output.suppressOriginal) {
        report(DiagnosticEvent::downPassed);
        tap_->replayHeld();
    } else if (output.focusRequest && candidate_) {
        report(DiagnosticEvent::downCaptured);
        destination_ = std::exchange(candidate_, std::nullopt);
        focus(*destination_, *output.focusRequest);
    }
    deliver(output);
    if (buffer_.state().kind == StateKind::idle) {
        gestureEnded(press.location);
    }
}

void RightClickFocusFeature::releaseUnseenPress() {
    if (unseenPress_) {
        unseenPress_.reset();
        if (tap_ && tap_->isHolding()) {
            report(DiagnosticEvent::downPassed);
            tap_->replayHeld();
        }
    }
}

bool RightClickFocusFeature::isEligible(const InputEvent& event) {
    return event.type == InputEventType::rightMouseDown && !busy_ && candidate_ &&
           candidate_->point == event.location && !candidate_->hasKeyboardFocus &&
           candidate_->isProcessAlive(*hosts_.windows);
}

void RightClickFocusFeature::observe(const InputEvent& event) {
    if (isTapDisabled(event.type)) {
        if (listenTap_) {
            listenTap_->setEnabled(true);
        }
        return;
    }
    if (!running_) {
        return;
    }
    // An event from before the right press must not end the gesture it started.
    if (buffer_.state().kind != StateKind::idle && event.timestamp < lastRightTimestamp_) {
        return;
    }
    if (event.type != InputEventType::mouseMoved) {
        invalidatePreflight();
        cancelPending(DiagnosticEvent::cancelledByInput);
        return;
    }
    latestPoint_ = event.location;
    if (candidate_ && candidate_->point != event.location) {
        candidate_.reset();
    }
    if (dwell_.moved(hosts_.clock->uptime())) {
        scheduleDwell(dwell_.delay());
    }
}

void RightClickFocusFeature::scheduleDwell(double delay) {
    const std::weak_ptr<int> alive = alive_;
    const QUuid generation = generation_;
    hosts_.scheduler->schedule(delay, [this, alive, generation] {
        if (alive.expired() || !running_ || generation_ != generation) {
            return;
        }
        if (const std::optional<double> remaining = dwell_.check(hosts_.clock->uptime())) {
            scheduleDwell(*remaining);
        } else {
            inspectLatest();
        }
    });
}

void RightClickFocusFeature::invalidatePreflight() {
    candidate_.reset();
    preflight_.invalidate();
    hosts_.scheduler->cancel(std::exchange(preflightWorkItem_, 0));
}

void RightClickFocusFeature::cancelPending(DiagnosticEvent reason) {
    releaseUnseenPress();
    if (buffer_.state().kind == StateKind::awaitingFocus) {
        report(reason);
    }
    if (token_) {
        std::lock_guard lock(token_->lock);
        token_->cancelled = true;
    }
    token_.reset();
    buffer_.cancel();
    settleHold();
}

void RightClickFocusFeature::settleHold() {
    // A held press whose gesture was given up is dropped: the rest of the gesture then comes
    // through the tap and is swallowed there.
    if (tap_ && tap_->isHolding() && buffer_.state().kind != StateKind::awaitingFocus) {
        tap_->dropHeld();
    }
}

void RightClickFocusFeature::inspectLatest() {
    if (running_ && buffer_.state().kind == StateKind::idle && latestPoint_) {
        runPreflight(preflight_.request(hosts_.clock->uptime(), busy_), latestPoint_);
    }
}

void RightClickFocusFeature::runPreflight(RightClickPreflightGate::Action action,
                                          std::optional<InputLocation> point) {
    switch (action.kind()) {
    case RightClickPreflightGate::Action::Kind::schedule: {
        const std::weak_ptr<int> alive = alive_;
        hosts_.scheduler->cancel(preflightWorkItem_);
        preflightWorkItem_ = hosts_.scheduler->schedule(action.delay(), [this, alive] {
            if (alive.expired()) {
                return;
            }
            preflightWorkItem_ = 0;
            if (running_ && !busy_ && buffer_.state().kind == StateKind::idle && latestPoint_) {
                runPreflight(preflight_.scheduled(hosts_.clock->uptime()), latestPoint_);
            } else {
                preflight_.invalidate();
            }
        });
        break;
    }
    case RightClickPreflightGate::Action::Kind::start: {
        const std::optional<InputLocation> at = point ? point : latestPoint_;
        if (running_ && !busy_ && buffer_.state().kind == StateKind::idle && at) {
            startInspection(*at, action.revision());
        } else {
            preflight_.invalidate();
        }
        break;
    }
    case RightClickPreflightGate::Action::Kind::none:
        break;
    }
}

void RightClickFocusFeature::startInspection(InputLocation point, std::uint64_t revision) {
    busy_ = true;
    const std::weak_ptr<int> alive = alive_;
    const QUuid generation = generation_;
    // The queue gets copies: its work may outlive the feature.
    queue_->async([this, alive, generation, revision, point, driver = driver_,
                   scheduler = hosts_.scheduler, own = ownProcessID_] {
        std::optional<RightClickWindowTarget> target = driver.inspect(point, own);
        scheduler->post([this, alive, generation, revision, point, target = std::move(target)] {
            if (!alive.expired()) {
                inspectionFinished(target, point, generation, revision);
            }
        });
    });
}

void RightClickFocusFeature::inspectionFinished(const std::optional<RightClickWindowTarget>& target,
                                                InputLocation point, const QUuid& generation,
                                                std::uint64_t revision) {
    busy_ = false;
    const RightClickPreflightGate::Action action = preflight_.completed(hosts_.clock->uptime());
    if (!running_) {
        return;
    }
    if (generation_ == generation && preflight_.isCurrent(revision) && latestPoint_ == point) {
        candidate_ = target;
    }
    runPreflight(action, std::nullopt);
}

void RightClickFocusFeature::focus(const RightClickWindowTarget& target, const QUuid& transaction) {
    token_ = std::make_shared<Cancellation>();
    busy_ = true;
    const std::weak_ptr<int> alive = alive_;
    const QUuid generation = generation_;
    hosts_.scheduler->schedule(focusDeadline, [this, alive, generation, transaction] {
        if (!alive.expired() && generation_ == generation &&
            buffer_.state() == RightClickStateMachine::State::awaitingFocus(transaction)) {
            cancelPending(DiagnosticEvent::cancelledByDeadline);
        }
    });
    queue_->async([this, alive, generation, transaction, target, token = token_, driver = driver_,
                   scheduler = hosts_.scheduler] {
        const bool ok = driver.focusAndVerify(target, target.point, [token] {
            std::lock_guard lock(token->lock);
            return token->cancelled;
        });
        scheduler->post([this, alive, generation, transaction, target, token, ok] {
            if (!alive.expired()) {
                focusFinished(target, transaction, token, generation, ok);
            }
        });
    });
}

void RightClickFocusFeature::focusFinished(const RightClickWindowTarget& target,
                                           const QUuid& transaction,
                                           const std::shared_ptr<Cancellation>& token,
                                           const QUuid& generation, bool ok) {
    busy_ = false;
    if (!running_ || generation_ != generation) {
        inspectLatest();
        return;
    }
    report(ok ? DiagnosticEvent::focusConfirmed : DiagnosticEvent::focusUnconfirmed);
    bool cancelled = false;
    {
        std::lock_guard lock(token->lock);
        cancelled = token->cancelled;
    }
    const bool confirmed = ok && !cancelled && target.isProcessAlive(*hosts_.windows);
    const RightClickBufferedOutput output = buffer_.resolve(transaction, confirmed);
    deliver(output);
    settleHold();
    if (buffer_.state().kind == StateKind::idle) {
        destination_.reset();
        inspectLatest();
    }
}

bool RightClickFocusFeature::isDestinationAlive() const {
    return destination_ && destination_->isProcessAlive(*hosts_.windows);
}

void RightClickFocusFeature::deliver(const RightClickBufferedOutput& output) {
    if (output.copyFailed) {
        fail(DiagnosticEvent::copyFailed);
        return;
    }
    if (output.replays.empty()) {
        return;
    }
    if (!isDestinationAlive()) {
        fail(DiagnosticEvent::destinationLost);
        return;
    }
    const qint32 target = destination_->processID;
    auto next = output.replays.begin();
    // A press the display still holds goes on from there, and the rest of its gesture follows
    // it to the window without passing the tap: the gesture is the window's from now on.
    const bool handedOver =
        tap_ && tap_->isHolding() && next->type == InputEventType::rightMouseDown;
    if (handedOver) {
        if (!tap_->replayHeld()) {
            fail(DiagnosticEvent::destinationLost);
            return;
        }
        report(DiagnosticEvent::downPosted);
        ++next;
    }
    for (; next != output.replays.end(); ++next) {
        InputEvent replay = *next;
        replay.targetProcessID = target;
        if (!hosts_.poster->post(replay)) {
            fail(DiagnosticEvent::destinationLost);
            return;
        }
        switch (replay.type) {
        case InputEventType::rightMouseDown:
            report(DiagnosticEvent::downPosted);
            break;
        case InputEventType::rightMouseDragged:
            report(DiagnosticEvent::dragPosted);
            break;
        default:
            report(DiagnosticEvent::upPosted);
            break;
        }
    }
    if (handedOver) {
        const InputLocation point = output.replays.front().location;
        buffer_ = RightClickEventBuffer();
        physicalRightDown_ = false;
        gestureEnded(point);
    }
}

void RightClickFocusFeature::gestureEnded(InputLocation point) {
    destination_.reset();
    latestPoint_ = point;
    // Started once the tap has answered: waking the queue's thread inside the callback would
    // hold up the click it decides on.
    const std::weak_ptr<int> alive = alive_;
    const QUuid generation = generation_;
    hosts_.scheduler->post([this, alive, generation] {
        if (!alive.expired() && generation_ == generation) {
            inspectLatest();
        }
    });
}

void RightClickFocusFeature::activated(
    const std::optional<Applications::Application>& application) {
    invalidatePreflight();
    const std::optional<qint32> processID =
        application ? std::optional<qint32>(application->processID) : std::nullopt;
    if (!destination_ || !processID || *processID != destination_->processID) {
        cancelPending(DiagnosticEvent::cancelledByActivation);
    }
    inspectLatest();
}

void RightClickFocusFeature::removeTap() {
    if (tap_) {
        tap_->setEnabled(false);
        tap_.reset();
    }
    drain_.clear();
    drainRecoveryUsed_ = false;
    physicalRightDown_ = false;
}

void RightClickFocusFeature::removeListenTap() {
    if (listenTap_) {
        listenTap_->setEnabled(false);
        listenTap_.reset();
    }
}

} // namespace vellomira
