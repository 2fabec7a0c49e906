#pragma once

#include <QtGlobal>
#include <functional>

namespace vellomira {

// System-wide key combinations. Keys are macOS virtual key codes and the modifier mask of the
// stored forms (command 1, option 2, control 4, shift 8); the host translates them. Main thread
// only; the callbacks come on the main thread.
class HotKeys {
public:
    enum class Status {
        registered,
        // Another program holds the combination exclusively.
        occupied,
        // Any other failure, or no service to register with.
        unavailable,
    };
    // Names a registration; 0 names none.
    using Handle = quint64;

    struct Registration {
        Status status = Status::unavailable;
        Handle handle = 0;
    };

    virtual ~HotKeys() = default;

    // Registers exclusively; a repeat of the press while the key is held is not reported.
    // Nothing stays registered unless the status is `registered`.
    virtual Registration registerHotKey(quint16 keyCode, quint32 modifiers,
                                        std::function<void()> onPressed,
                                        std::function<void()> onReleased) = 0;

    // Drops a registration; its callbacks are not called again. Harmless for 0 or an unknown
    // handle.
    virtual void unregisterHotKey(Handle handle) = 0;

    // While suspended, the registered combinations are not taken from the session: they reach
    // the window that has the keyboard like any other key, so a recorder can record one of the
    // program's own hot keys again. Registrations made meanwhile are tried at once, so their
    // status is true; resuming takes every registered combination back.
    virtual void setSuspended(bool suspended) = 0;
};

} // namespace vellomira
