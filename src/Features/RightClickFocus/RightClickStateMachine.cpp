#include "Features/RightClickFocus/RightClickStateMachine.h"

namespace vellomira {

using Kind = RightClickStateMachine::State::Kind;

RightClickStateMachine::State RightClickStateMachine::state() const {
    switch (phase_) {
    case Kind::awaitingFocus:
        return State::awaitingFocus(pending_->id);
    case Kind::pressed:
        return State::pressed(id_);
    case Kind::discarding:
        return State::discarding(id_);
    case Kind::idle:
        break;
    }
    return State::idle();
}

std::vector<RightClickEffect> RightClickStateMachine::handle(const RightClickEvent& event,
                                                             bool isEligible) {
    // The program's own replays never start or end a gesture.
    if (event.isSynthetic) {
        return {RightClickEffect::pass()};
    }
    const bool isDown = event.kind == RightClickEvent::Kind::down;
    switch (phase_) {
    case Kind::idle:
        if (!isDown || !isEligible) {
            return {RightClickEffect::pass()};
        }
        pending_ = Pending{QUuid::createUuid(), event, std::nullopt};
        phase_ = Kind::awaitingFocus;
        return {RightClickEffect::suppress(), RightClickEffect::requestFocus(pending_->id)};
    case Kind::awaitingFocus:
        if (isDown) {
            if (!pending_->up) {
                return {RightClickEffect::suppress()};
            }
            // The first gesture ended before its focus result: a new press abandons it and
            // starts over with a transaction of its own.
            cancel();
            return handle(event, isEligible);
        }
        if (!pending_->up) {
            pending_->up = event;
        }
        return {RightClickEffect::suppress()};
    case Kind::pressed:
        if (isDown) {
            return {RightClickEffect::suppress()};
        }
        phase_ = Kind::idle;
        id_ = QUuid();
        return {RightClickEffect::suppress(), RightClickEffect::replay(synthetic(event))};
    case Kind::discarding:
        if (!isDown) {
            phase_ = Kind::idle;
            id_ = QUuid();
        }
        return {RightClickEffect::suppress()};
    }
    return {RightClickEffect::pass()};
}

std::vector<RightClickEffect> RightClickStateMachine::cancel() {
    if (phase_ != Kind::awaitingFocus) {
        return {};
    }
    // With the button still down the rest of the gesture must be swallowed.
    if (pending_->up) {
        phase_ = Kind::idle;
        id_ = QUuid();
    } else {
        phase_ = Kind::discarding;
        id_ = pending_->id;
    }
    pending_.reset();
    return {};
}

std::vector<RightClickEffect> RightClickStateMachine::resolveFocus(QUuid transactionID,
                                                                   bool confirmed) {
    if (phase_ != Kind::awaitingFocus || pending_->id != transactionID) {
        return {};
    }
    if (!confirmed) {
        return cancel();
    }
    const Pending pending = *pending_;
    pending_.reset();
    if (!pending.up) {
        phase_ = Kind::pressed;
        id_ = pending.id;
        return {RightClickEffect::replay(synthetic(pending.down))};
    }
    phase_ = Kind::idle;
    id_ = QUuid();
    return {RightClickEffect::replay(synthetic(pending.down)),
            RightClickEffect::replay(synthetic(*pending.up))};
}

} // namespace vellomira
