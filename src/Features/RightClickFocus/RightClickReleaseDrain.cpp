#include "Features/RightClickFocus/RightClickReleaseDrain.h"

namespace vellomira {

bool RightClickReleaseDrain::suppress(InputEventType type, bool ownReplay) {
    if (!isWaiting_ || ownReplay) {
        return false;
    }
    switch (type) {
    case InputEventType::rightMouseUp:
        isWaiting_ = false;
        return true;
    case InputEventType::rightMouseDown:
    case InputEventType::rightMouseDragged:
        return true;
    default:
        return false;
    }
}

} // namespace vellomira
