#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

    // What a window tells of the program that made it: the instance and class names of its
    // WM_CLASS, and whether the desktop entry it matches files it among terminal emulators.
    struct WindowClass {
        QString instance;
        QString className;
        bool isTerminal = false;

        friend bool operator==(const WindowClass&, const WindowClass&) = default;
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

    // The applications the user can switch to (those with a window the session lists), once
    // each, in the session's order; empty when this session cannot tell. Main thread only.
    virtual std::vector<Application> runningApplications() { return {}; }

    // The title of the application's focused window (its active window, else its topmost);
    // nothing for no window or an empty title. Any thread.
    virtual std::optional<QString> focusedWindowTitle(qint32 processID) = 0;

    // The class of the application's focused window (its active window, else its topmost);
    // nothing for no window or one that tells no class. Main thread only.
    virtual std::optional<WindowClass> windowClass(qint32 processID) {
        (void)processID;
        return std::nullopt;
    }

    // One window, as the session names it (an X11 window id). An application may have many: a
    // document with a dialog kept above it, every terminal of one terminal server.
    using Window = quint64;

    // The active window, the one the user types in; nothing when none is, or where the session
    // cannot tell windows apart. Main thread only.
    virtual std::optional<Window> activeWindow() { return std::nullopt; }
    // The process of a window while the window manager still manages it; nothing once it has
    // closed. Main thread only.
    virtual std::optional<qint32> windowProcess(Window window) {
        (void)window;
        return std::nullopt;
    }
    // Asks the window manager to bring that very window to the front, as activate() does an
    // application's. Main thread only.
    virtual bool activateWindow(Window window) {
        (void)window;
        return false;
    }
    // The class of that window; nothing when it is gone or tells none. Main thread only.
    virtual std::optional<WindowClass> windowClassOf(Window window) {
        (void)window;
        return std::nullopt;
    }

    // Watching the applications: one callback when an application comes to the front (nothing
    // when the new front belongs to no application the session can name), one when an
    // application quits, and, when given, one whenever another window becomes the active one,
    // also within one application (after the activation it may bring). All come on the main
    // thread. Destroying the observation stops it.
    class Observation {
    public:
        virtual ~Observation() = default;
    };
    using ActivationCallback = std::function<void(const std::optional<Application>&)>;
    using TerminationCallback = std::function<void(const Application&)>;
    using WindowCallback = std::function<void(const std::optional<Application>&, Window)>;

    // Nothing when this session cannot tell such changes. Main thread only.
    virtual std::unique_ptr<Observation> observe(ActivationCallback onActivate,
                                                 TerminationCallback onTerminate,
                                                 WindowCallback onWindow = {}) {
        (void)onActivate;
        (void)onTerminate;
        (void)onWindow;
        return nullptr;
    }
};

} // namespace vellomira
