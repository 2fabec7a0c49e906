#pragma once

#include "Host/InputEvent.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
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
    enum class Events {
        // Read on the Qt main thread and handed to the listeners.
        onMainThread,
        // Left to the one thread that owns the connection, which reads them itself.
        ownThread,
    };

    static std::shared_ptr<X11Connection> open(Events events = Events::onMainThread);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_screen_t* screen() const { return screen_; }
    quint32 root() const;

    // Desktop positions keep the bottom-left origin of InputLocation; X11 counts pixel rows
    // from the top of the screen. Exact both ways for whole pixels.
    InputLocation toDesktop(int x, int y) const;
    // The X11 pixel of a desktop position (rounded to the nearest).
    std::pair<int, int> fromDesktop(InputLocation location) const;

    // Adds events to those this connection selects on the root window; the selections of the
    // hosts that share the connection add up.
    void selectRootEvents(quint32 mask);

    // The atom of a name, interned once.
    quint32 atom(const char* name);

    using Listener = std::function<void(const xcb_generic_event_t& event)>;
    // Listeners are called on the main thread for every event, in the order they were added.
    int addListener(Listener listener);
    void removeListener(int id);
    // Reads and dispatches what the display has sent (the socket notifier does this too).
    void dispatchEvents();

    // One property of many windows, asked all at once: one wait for the display in all.
    std::vector<std::optional<QByteArray>> properties(const std::vector<quint32>& windows,
                                                      quint32 property, quint32 type);
    // The first 32-bit value of a property of many windows, asked all at once.
    std::vector<std::optional<quint32>> firstCardinals(const std::vector<quint32>& windows,
                                                       const char* property, quint32 type);
    // The child of the root window that holds each window (the window itself when it is one);
    // nothing for a window that is gone. One wait per level of nesting.
    std::vector<std::optional<quint32>> topLevelsOf(const std::vector<quint32>& windows);

    // The managed (client) window at or below a window: the first with WM_STATE, searching
    // `depth` levels of children, one level at a time.
    std::optional<quint32> clientWindow(quint32 window, int depth = 3);
    // The process of the program that made a window, as the display itself knows it through
    // the X-Resource extension: many programs (Tk, Xt and other older toolkits) never name it
    // in _NET_WM_PID, and a window's own claim could name any process. Where the display has
    // no such extension, the window's _NET_WM_PID. Nothing for a program that reached the
    // display over the network, or a window that names nothing.
    std::optional<qint32> windowProcess(quint32 window);
    // The same for many windows, asked all at once: one wait for the display in all.
    std::vector<std::optional<qint32>> windowProcesses(const std::vector<quint32>& windows);
    // Whether processes come from the X-Resource extension.
    bool knowsClientProcesses() const { return clientProcesses_; }
    // From now on processes come from _NET_WM_PID alone, as on a display without the
    // extension.
    void ignoreClientProcesses() { clientProcesses_ = false; }
    // The window manager's active window (_NET_ACTIVE_WINDOW); nothing when none is.
    std::optional<quint32> activeWindow();
    // The windows the window manager manages, from the bottom of the stack to the top
    // (_NET_CLIENT_LIST_STACKING, else _NET_CLIENT_LIST).
    std::vector<quint32> managedWindows();
    // The child of the root window that a click at a pixel would reach; none over the desktop.
    std::optional<quint32> topLevelAt(int x, int y);

    // A window property as bytes; nothing when the window or the property is missing.
    std::optional<QByteArray> property(quint32 window, quint32 property, quint32 type);
    // A 32-bit property as numbers (windows, cardinals, atoms).
    std::vector<quint32> cardinals(quint32 window, const char* property, quint32 type);

private:
    X11Connection(xcb_connection_t* connection, xcb_screen_t* screen, Events events);

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::mutex atomsMutex_;
    std::map<QByteArray, quint32> atoms_;
    std::map<int, Listener> listeners_;
    quint32 rootEventMask_ = 0;
    int nextListener_ = 1;
    bool clientProcesses_ = false;
};

} // namespace vellomira
