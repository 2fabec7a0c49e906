#pragma once

#include "Host/Scheduler.h"

#include <functional>

namespace vellomira {

// Tells a panel's real loss of the keyboard from the passing one of an opening. A window
// manager hands the keyboard to a new window in steps: the window that had it, the key grab of
// the hot key and the new window each get it in turn, and the new window may lose it for a few
// milliseconds before it has it for good. A panel that closed at the first loss closed as it
// opened. So a loss counts only when the panel still lacks the keyboard a moment later. Main
// thread only.
class PanelFocusLoss {
public:
    // Long enough for the hand-over of a loaded desktop; short enough that a panel left for
    // another window is gone before the eye looks for it.
    static constexpr double settleSeconds = 0.3;

    // The panel lost the keyboard: `close` runs after the settling time unless `isKey` then
    // says it has it again. A later loss starts the wait again.
    void lost(Scheduler& scheduler, std::function<bool()> isKey, std::function<void()> close) {
        check_ = ScopedTimer(
            scheduler,
            scheduler.schedule(settleSeconds, [isKey = std::move(isKey), close = std::move(close)] {
                if (!isKey()) {
                    close();
                }
            }));
    }

    // The panel closed some other way: nothing is left to check.
    void cancel() { check_.cancel(); }

private:
    ScopedTimer check_;
};

} // namespace vellomira
