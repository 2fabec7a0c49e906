#pragma once

#include <QString>
#include <optional>

namespace vellomira {

// The other running applications as the windowing system shows them: which one is in front,
// bringing one to the front, whether it still runs, and the title of its focused window.
class Applications {
public:
    struct Application {
        // The desktop-entry id when the application tells it, else its window class; the
        // literal identifiers of the design (bundle identifiers) are compared with it.
        std::optional<QString> identifier;
        std::optional<QString> name;
        qint32 processID = 0;

        friend bool operator==(const Application&, const Application&) = default;
    };

    virtual ~Applications() = default;

    // Whether this session lets the program see and drive other applications' windows (an X11
    // session does; without one everything below answers nothing or false).
    virtual bool isAvailable() const = 0;

    // The application of the active window. Main thread only.
    virtual std::optional<Application> frontmost() = 0;

    // Asks the window manager to bring the application's window to the front; false when it
    // has no window or nobody can do it. The switch itself comes later: watch frontmost().
    // Main thread only.
    virtual bool activate(qint32 processID) = 0;

    virtual bool isTerminated(qint32 processID) const = 0;

    // The title of the application's focused window (its active window, else its topmost);
    // nothing for no window or an empty title. Any thread.
    virtual std::optional<QString> focusedWindowTitle(qint32 processID) = 0;
};

} // namespace vellomira
