#pragma once

#include "Features/RightClickFocus/RightClickEffect.h"
#include "Features/RightClickFocus/RightClickEvent.h"

#include <QUuid>
#include <optional>
#include <vector>

namespace vellomira {

// Decides, for every physical right-button press and release, whether the event goes on,
// is swallowed, starts a request to focus the window under the pointer, or releases
// buffered events for replay. It follows one gesture (press, release) at a time; each
// gesture it takes over gets a transaction identifier that ties the focus result to it.
class RightClickStateMachine {
public:
    // The machine's phase without the stored events.
    struct State {
        enum class Kind {
            // An eligible press was swallowed and focusing is under way.
            awaitingFocus,
            // Focus was confirmed, the press replayed; waiting for the physical release.
            pressed,
            // The gesture was given up while the button is still down.
            discarding,
            idle,
        };

        Kind kind = Kind::idle;
        // The gesture's transaction; null in idle.
        QUuid id;

        static State awaitingFocus(QUuid id) { return {Kind::awaitingFocus, id}; }
        static State pressed(QUuid id) { return {Kind::pressed, id}; }
        static State discarding(QUuid id) { return {Kind::discarding, id}; }
        static State idle() { return {}; }

        friend bool operator==(const State&, const State&) = default;
    };

    RightClickStateMachine() = default;

    State state() const;

    // Feeds one press or release. `isEligible` says whether the window under the pointer
    // may be focused; it counts only for a press that would start a gesture. At most two
    // effects, `suppress` first when it is among them.
    std::vector<RightClickEffect> handle(const RightClickEvent& event, bool isEligible);

    // Gives up a gesture that waits for focus. Always returns an empty list.
    std::vector<RightClickEffect> cancel();

    // The end of a focus attempt; `confirmed` when the target window verifiably holds the
    // keyboard focus. Ignored unless the transaction is the one awaiting focus.
    std::vector<RightClickEffect> resolveFocus(QUuid transactionID, bool confirmed);

private:
    struct Pending {
        QUuid id;
        RightClickEvent down;
        // The first release that arrived while focusing.
        std::optional<RightClickEvent> up;
    };

    static RightClickEvent synthetic(RightClickEvent event) {
        event.isSynthetic = true;
        return event;
    }

    State::Kind phase_ = State::Kind::idle;
    // The transaction of pressed and discarding.
    QUuid id_;
    // The gesture of awaitingFocus.
    std::optional<Pending> pending_;
};

} // namespace vellomira
