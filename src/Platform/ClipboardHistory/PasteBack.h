#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace vellomira {

class Applications;
class Clock;
class InputEventPoster;
class KeyboardLayoutService;
class Scheduler;

// Pastes the pasteboard into the application the user worked in: brings it to the front when
// it is not there, waits until it is (checking every 10 ms, at most 0.5 s, then 40 ms more),
// and posts ⌘V to it with the clipboard paste marker. Main thread only; the waits are timers,
// so the main thread goes on serving meanwhile.
class PasteBack {
public:
    static constexpr double activationTimeLimit = 0.5;
    static constexpr double pollInterval = 0.01;
    static constexpr double settleDelay = 0.04;
    // The V key of the ANSI layout, used when no key of the current layout types "v".
    static constexpr quint16 fallbackKeyCode = 9;

    struct Services {
        std::shared_ptr<Applications> applications;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<InputEventPoster> poster;
        std::shared_ptr<KeyboardLayoutService> keyboardLayout;
    };

    explicit PasteBack(Services services) : services_(std::move(services)) {}

    // Calls `done` once, with true exactly when both key events of ⌘V were posted to the
    // target; at once when it can tell without waiting.
    void paste(qint32 processID, std::function<void(bool pasted)> done) const;

    // Posts ⌘V (key down, key up) to the process; true when both events were posted.
    bool postPaste(qint32 processID) const;

private:
    void waitForFront(qint32 processID, double deadline,
                      std::shared_ptr<std::function<void(bool)>> done) const;

    Services services_;
};

} // namespace vellomira
