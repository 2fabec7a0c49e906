#pragma once

#include "Features/RightClickFocus/RightClickBufferedOutput.h"
#include "Features/RightClickFocus/RightClickEventSnapshot.h"
#include "Features/RightClickFocus/RightClickStateMachine.h"
#include "Host/InputEvent.h"

#include <QUuid>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vellomira {

// Stands between the right-click tap and the state machine: holds back the press, the first
// release and the drags of a gesture while focusing is under way, makes marked copies of
// them, and hands them out for replay in order once focus is confirmed.
class RightClickEventBuffer {
public:
    // The three places where an event is copied. On the platform each copy can fail; they
    // can be replaced so that such failures can be produced on demand. An empty function
    // stands for the default.
    struct Copying {
        // The snapshot of an arriving press or release (RightClickEventSnapshot::make).
        std::function<std::optional<RightClickEventSnapshot>(const InputEvent&)> snapshot;
        // The replay copy of a stored press or release (RightClickEventSnapshot::makeReplay).
        std::function<std::optional<InputEvent>(const RightClickEventSnapshot&)> prepareReplay;
        // The replay copy of a drag, and of the last delivered event for an emergency
        // release (RightClickEventSnapshot::copyForReplay).
        std::function<std::optional<InputEvent>(const InputEvent&)> copyForReplay;
    };

    // Drags held back while waiting for focus; one more gives the gesture up.
    static constexpr std::size_t maximumPendingDrags = 256;

    explicit RightClickEventBuffer(Copying copying = {});

    RightClickStateMachine::State state() const { return machine_.state(); }

    // One event of the tap; `eligible` tells whether the window under the pointer may be
    // focused for this press.
    RightClickBufferedOutput receive(const InputEvent& event, bool eligible);

    // Gives up a gesture that still waits for focus. A replayed press that is down keeps its
    // gesture: its release must still be replayed.
    void cancel();

    // The focus result for a transaction.
    RightClickBufferedOutput resolve(QUuid transactionID, bool confirmed);

    // A release to post when the feature stops while a replayed press is down: a copy of the
    // last delivered event turned into a right-button release with no pressure, stamped
    // with `uptime` (Clock::uptime()). Resets the buffer. Nothing outside a replayed press.
    std::optional<InputEvent> emergencyRelease(double uptime);

    const std::optional<RightClickEventSnapshot>& down() const { return down_; }
    const std::optional<RightClickEventSnapshot>& up() const { return up_; }
    const std::vector<InputEvent>& pendingDrags() const { return pendingDrags_; }
    const std::optional<InputEvent>& lastDelivered() const { return lastDelivered_; }

private:
    static RightClickBufferedOutput suppressOutput(bool copyFailed = false);

    RightClickBufferedOutput receiveDrag(const InputEvent& event);
    RightClickBufferedOutput receiveButton(const InputEvent& event, bool eligible);
    RightClickBufferedOutput output(const std::vector<RightClickEffect>& effects);
    void clearStored();

    RightClickStateMachine machine_;
    std::optional<RightClickEventSnapshot> down_;
    std::optional<RightClickEventSnapshot> up_;
    // Marked copies of the drags that arrived while waiting for focus, oldest first.
    std::vector<InputEvent> pendingDrags_;
    // The last copy handed out for replay.
    std::optional<InputEvent> lastDelivered_;
    Copying copying_;
};

} // namespace vellomira
