#pragma once

#include "Host/InputEvent.h"

namespace vellomira {

// Swallows the rest of a right-button gesture after the feature stopped while the button was
// still down, so that the target never sees a release without its press.
class RightClickReleaseDrain {
public:
    RightClickReleaseDrain() = default;

    bool isWaiting() const { return isWaiting_; }

    // Starts waiting when the physical button is down during an intercepted gesture; never
    // ends a wait.
    void stop(bool physicalButtonDown, bool hasInterceptedGesture) {
        if (physicalButtonDown && hasInterceptedGesture) {
            isWaiting_ = true;
        }
    }

    // Whether the tap must swallow an event of this type while waiting. The physical release
    // ends the wait and is swallowed; the program's own replays are never swallowed.
    bool suppress(InputEventType type, bool ownReplay);

    // Ends the wait without a release, as removing the tap does.
    void clear() { isWaiting_ = false; }

private:
    bool isWaiting_ = false;
};

} // namespace vellomira
