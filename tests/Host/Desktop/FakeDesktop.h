#pragma once

#include "Host/Desktop/DisplayClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace vellomira::test {

// Windows of other applications and, when asked, a window manager: it sets the root
// properties a real one would (_NET_CLIENT_LIST_STACKING, _NET_ACTIVE_WINDOW, _NET_SUPPORTED)
// and answers activation requests. Everything it set is taken back when it goes.
class FakeDesktop : public DisplayClient {
public:
    ~FakeDesktop();

    struct Window {
        qint32 processID = 0;
        std::optional<QByteArray> utf8Title;
        std::optional<QByteArray> latin1Title;
        // Instance and class, as WM_CLASS holds them.
        std::optional<std::pair<QByteArray, QByteArray>> windowClass;
        std::optional<QByteArray> desktopEntry;
    };
    // Opens a window on top of the others.
    xcb_window_t open(const Window& window);
    // The window leaves the lists, as a closed one does; the window itself stays until the end.
    void close(xcb_window_t window);
    void setActive(xcb_window_t window);

    // A mapped window that has the keyboard focus and records the keys it receives.
    xcb_window_t openFocused(qint32 processID);
    struct Key {
        bool pressed = false;
        quint8 keyCode = 0;
        quint16 state = 0;
    };
    QList<Key> keys() const { return keys_; }

    // Takes the window manager's part; activation requests are honoured while `accepting`.
    bool becomeWindowManager();
    void setAcceptingActivation(bool accepting) { accepting_ = accepting; }
    // Handles the requests and keys that arrived; returns how many activation requests did.
    int serve();
    QList<xcb_window_t> activationRequests() const { return requests_; }

private:
    xcb_atom_t atom(const char* name);
    void setProperty(xcb_window_t window, const char* name, xcb_atom_t type, int format,
                     const void* data, quint32 length);
    void publishStacking();

    std::vector<xcb_window_t> windows_;
    std::vector<xcb_window_t> closed_;
    bool managing_ = false;
    bool accepting_ = true;
    QList<xcb_window_t> requests_;
    QList<Key> keys_;
};

} // namespace vellomira::test
