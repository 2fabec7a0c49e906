#include "Features/RightClickFocus/RightClickEventSnapshot.h"

namespace vellomira {

std::optional<RightClickEventSnapshot> RightClickEventSnapshot::make(const InputEvent& event) {
    if (event.type != InputEventType::rightMouseDown &&
        event.type != InputEventType::rightMouseUp) {
        return std::nullopt;
    }
    RightClickEvent input;
    input.kind = event.type == InputEventType::rightMouseUp ? RightClickEvent::Kind::up
                                                            : RightClickEvent::Kind::down;
    input.x = event.location.x;
    input.y = event.location.y;
    input.flags = event.flags;
    input.clickCount = event.clickState;
    input.isSynthetic = event.marker == replayTag;
    return RightClickEventSnapshot(input, event);
}

std::optional<InputEvent> RightClickEventSnapshot::copyForReplay(const InputEvent& event) {
    switch (event.type) {
    case InputEventType::rightMouseDown:
    case InputEventType::rightMouseUp:
    case InputEventType::rightMouseDragged: {
        InputEvent copy = event;
        copy.marker = replayTag;
        return copy;
    }
    default:
        return std::nullopt;
    }
}

} // namespace vellomira
