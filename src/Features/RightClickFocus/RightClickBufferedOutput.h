#pragma once

#include "Host/InputEvent.h"

#include <QUuid>
#include <optional>
#include <vector>

namespace vellomira {

// What the right-click tap must do with one event. The initial value lets the event pass.
struct RightClickBufferedOutput {
    // Swallow the incoming event.
    bool suppressOriginal = false;
    // Start focusing for this transaction.
    std::optional<QUuid> focusRequest;
    // Marked copies to post to the target, in order.
    std::vector<InputEvent> replays;
    // A needed replay copy could not be made; no replay is handed out.
    bool copyFailed = false;

    friend bool operator==(const RightClickBufferedOutput&,
                           const RightClickBufferedOutput&) = default;
};

} // namespace vellomira
