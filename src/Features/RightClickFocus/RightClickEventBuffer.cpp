#include "Features/RightClickFocus/RightClickEventBuffer.h"

namespace vellomira {

using StateKind = RightClickStateMachine::State::Kind;

RightClickEventBuffer::RightClickEventBuffer(Copying copying) : copying_(std::move(copying)) {
    if (!copying_.snapshot) {
        copying_.snapshot = &RightClickEventSnapshot::make;
    }
    if (!copying_.prepareReplay) {
        copying_.prepareReplay = [](const RightClickEventSnapshot& snapshot) {
            return snapshot.makeReplay();
        };
    }
    if (!copying_.copyForReplay) {
        copying_.copyForReplay = &RightClickEventSnapshot::copyForReplay;
    }
}

RightClickBufferedOutput RightClickEventBuffer::suppressOutput(bool copyFailed) {
    RightClickBufferedOutput result;
    result.suppressOriginal = true;
    result.copyFailed = copyFailed;
    return result;
}

RightClickBufferedOutput RightClickEventBuffer::receive(const InputEvent& event, bool eligible) {
    // The program's own replay goes through untouched.
    if (event.marker == RightClickEventSnapshot::replayTag) {
        return {};
    }
    switch (event.type) {
    case InputEventType::rightMouseDragged:
        return receiveDrag(event);
    case InputEventType::rightMouseDown:
    case InputEventType::rightMouseUp:
        return receiveButton(event, eligible);
    default:
        return {};
    }
}

RightClickBufferedOutput RightClickEventBuffer::receiveDrag(const InputEvent& event) {
    switch (machine_.state().kind) {
    case StateKind::pressed: {
        std::optional<InputEvent> copy = copying_.copyForReplay(event);
        if (!copy) {
            return suppressOutput(true);
        }
        lastDelivered_ = *copy;
        RightClickBufferedOutput result = suppressOutput();
        result.replays.push_back(std::move(*copy));
        return result;
    }
    case StateKind::awaitingFocus: {
        // After the release nothing is dragged any more on the target's side; replaying
        // such drags would move a pointer that is already up.
        if (up_) {
            return suppressOutput();
        }
        if (pendingDrags_.size() >= maximumPendingDrags) {
            cancel();
            return suppressOutput();
        }
        std::optional<InputEvent> copy = copying_.copyForReplay(event);
        if (!copy) {
            return suppressOutput(true);
        }
        pendingDrags_.push_back(std::move(*copy));
        return suppressOutput();
    }
    case StateKind::discarding:
        return suppressOutput();
    case StateKind::idle:
        break;
    }
    return {};
}

RightClickBufferedOutput RightClickEventBuffer::receiveButton(const InputEvent& event,
                                                              bool eligible) {
    const RightClickStateMachine::State before = machine_.state();
    const std::optional<RightClickEventSnapshot> snapshot = copying_.snapshot(event);
    if (!snapshot) {
        if (before.kind == StateKind::idle) {
            return {};
        }
        return suppressOutput(true);
    }
    if (snapshot->input().kind == RightClickEvent::Kind::down) {
        // A press that will start a gesture, here or after abandoning one whose release
        // already came, replaces what was stored; other presses are swallowed as they are.
        if (before.kind == StateKind::idle || (before.kind == StateKind::awaitingFocus && up_)) {
            down_ = snapshot;
            up_.reset();
            pendingDrags_.clear();
        }
    } else if (!up_) {
        up_ = snapshot;
    }
    const RightClickStateMachine kept = machine_;
    RightClickBufferedOutput result = output(machine_.handle(snapshot->input(), eligible));
    if (result.copyFailed) {
        machine_ = kept;
    }
    return result;
}

RightClickBufferedOutput
RightClickEventBuffer::output(const std::vector<RightClickEffect>& effects) {
    RightClickBufferedOutput result;
    for (const RightClickEffect& effect : effects) {
        switch (effect.kind()) {
        case RightClickEffect::Kind::suppress:
            result.suppressOriginal = true;
            break;
        case RightClickEffect::Kind::pass:
            break;
        case RightClickEffect::Kind::requestFocus:
            result.focusRequest = effect.transactionID();
            break;
        case RightClickEffect::Kind::replay: {
            const bool isDown = effect.event()->kind == RightClickEvent::Kind::down;
            const std::optional<RightClickEventSnapshot>& stored = isDown ? down_ : up_;
            std::optional<InputEvent> copy;
            if (stored) {
                copy = copying_.prepareReplay(*stored);
            }
            if (!copy) {
                result.copyFailed = true;
                break;
            }
            result.replays.push_back(std::move(*copy));
            // The drags made while focusing follow their press, before any release.
            if (isDown) {
                result.replays.insert(result.replays.end(), pendingDrags_.begin(),
                                      pendingDrags_.end());
            }
            break;
        }
        }
    }
    if (result.copyFailed) {
        result.replays.clear();
        return result;
    }
    if (!result.replays.empty()) {
        lastDelivered_ = result.replays.back();
        pendingDrags_.clear();
    }
    if (machine_.state().kind == StateKind::idle) {
        clearStored();
    }
    return result;
}

void RightClickEventBuffer::cancel() {
    machine_.cancel();
    if (machine_.state().kind == StateKind::pressed) {
        return;
    }
    clearStored();
}

RightClickBufferedOutput RightClickEventBuffer::resolve(QUuid transactionID, bool confirmed) {
    const RightClickStateMachine kept = machine_;
    RightClickBufferedOutput result = output(machine_.resolveFocus(transactionID, confirmed));
    if (result.copyFailed) {
        machine_ = kept;
    }
    return result;
}

std::optional<InputEvent> RightClickEventBuffer::emergencyRelease(double uptime) {
    if (machine_.state().kind != StateKind::pressed || !lastDelivered_) {
        return std::nullopt;
    }
    std::optional<InputEvent> release = copying_.copyForReplay(*lastDelivered_);
    if (!release) {
        return std::nullopt;
    }
    release->type = InputEventType::rightMouseUp;
    release->pressure = 0.0;
    release->timestamp = uptime;
    machine_ = RightClickStateMachine();
    clearStored();
    return release;
}

void RightClickEventBuffer::clearStored() {
    down_.reset();
    up_.reset();
    lastDelivered_.reset();
    pendingDrags_.clear();
}

} // namespace vellomira
