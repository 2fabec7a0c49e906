#pragma once

#include "Features/ClipboardHistory/PasteKeystroke.h"
#include "Host/Applications.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace vellomira {

class Clock;
class InputEventPoster;
class KeyboardLayoutService;
class PrimarySelection;
class Scheduler;

// Pastes the pasteboard into the window the user worked in: brings it to the front when it is
// not there, waits until it is (checking every 10 ms, at most 0.5 s, then 40 ms more), and posts
// the paste keystroke of that window (PasteKeystroke) with the clipboard paste marker. A window
// found in front is pasted into 40 ms later, once it is seen in front still. Once that window
// has closed, or where windows cannot be told apart, the application's window is the one: its
// active window, else its topmost, pasted into at once when it is in front. A window that pastes
// only the primary selection gets the text there first. Main thread only; the waits are timers, so
// the main thread goes on serving meanwhile.
class PasteBack {
public:
    static constexpr double activationTimeLimit = 0.5;
    static constexpr double pollInterval = 0.01;
    static constexpr double settleDelay = 0.04;
    // The V key of the ANSI layout, used when no key of the current layout types "v".
    static constexpr quint16 fallbackKeyCode = 9;
    // The Insert key (the Help key's place on a Mac keyboard).
    static constexpr quint16 insertKeyCode = 114;

    struct Services {
        std::shared_ptr<Applications> applications;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<InputEventPoster> poster;
        std::shared_ptr<KeyboardLayoutService> keyboardLayout;
        // Absent where the session has none: windows that paste only from it are not pasted
        // into.
        std::shared_ptr<PrimarySelection> primary;
    };

    struct Target {
        qint32 processID = 0;
        // The window the user typed in, when it is known.
        std::optional<Applications::Window> window = std::nullopt;
    };

    explicit PasteBack(Services services) : services_(std::move(services)) {}

    // Calls `done` once, with true exactly when both key events of the paste keystroke were
    // posted to the target; at once when it can tell without waiting. `text` is what was
    // written, as plain text (nothing when the entries have none), `concealed` whether it was
    // written as private: a window that pastes from the primary selection gets it there, lent
    // for this paste alone, and is not pasted into without it.
    void paste(Target target, std::optional<QString> text, bool concealed,
               std::function<void(bool pasted)> done) const;

    // The keystroke that pastes into the target's window.
    PasteKeystroke keystroke(const Target& target) const;

    // Posts the keystroke (key down, key up) to the process; true when both events were posted.
    bool postPaste(qint32 processID, const PasteKeystroke& keystroke) const;

private:
    // The target as it is now: without its window once that has closed.
    Target current(Target target) const;
    bool isInFront(const Target& target) const;
    // Asks for the target to come to the front and waits for it.
    void bringToFront(const Target& target, double deadline, std::optional<QString> text,
                      bool concealed, std::shared_ptr<std::function<void(bool)>> done) const;
    void waitForFront(const Target& target, double deadline, std::optional<QString> text,
                      bool concealed, std::shared_ptr<std::function<void(bool)>> done) const;
    // The target is in front: pastes now, through the primary selection where it must.
    void pasteInFront(const Target& target, const std::optional<QString>& text, bool concealed,
                      std::function<void(bool)> done) const;

    Services services_;
};

} // namespace vellomira
