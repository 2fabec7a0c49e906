#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

class QSocketNotifier;

namespace vellomira {

// One connection of the program's own to the X11 display named by $DISPLAY, shared by the X11
// hosts (hot keys, keyboard layout, windows, posted keys). Its events are read on the Qt main
// thread and handed to the listeners; requests may be made from any thread (libxcb is
// thread-safe). Without a display, open() gives nothing and the hosts report unavailable.
class X11Connection {
public:
    static std::shared_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_screen_t* screen() const { return screen_; }
    quint32 root() const;

    // The atom of a name, interned once.
    quint32 atom(const char* name);

    using Listener = std::function<void(const xcb_generic_event_t& event)>;
    // Listeners are called on the main thread for every event, in the order they were added.
    int addListener(Listener listener);
    void removeListener(int id);
    // Reads and dispatches what the display has sent (the socket notifier does this too).
    void dispatchEvents();

    // A window property as bytes; nothing when the window or the property is missing.
    std::optional<QByteArray> property(quint32 window, quint32 property, quint32 type);
    // A 32-bit property as numbers (windows, cardinals, atoms).
    std::vector<quint32> cardinals(quint32 window, const char* property, quint32 type);

private:
    X11Connection(xcb_connection_t* connection, xcb_screen_t* screen);

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::mutex atomsMutex_;
    std::map<QByteArray, quint32> atoms_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
};

} // namespace vellomira
