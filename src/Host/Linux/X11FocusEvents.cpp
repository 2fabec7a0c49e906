#include "Host/Linux/X11FocusEvents.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace vellomira {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

// Whether the display gives the keyboard to `window`, or to a window inside it, now: asked on
// Qt's own connection, so that the answer comes after every event read so far.
bool keyboardIsOn(xcb_window_t window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    const ReplyPointer<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus) {
        return false;
    }
    xcb_window_t current = focus->focus;
    // A program's windows are seldom nested deeper than a few levels.
    for (int depth = 0; depth < 8; ++depth) {
        if (current == window) {
            return true;
        }
        if (current == XCB_NONE || current == XCB_INPUT_FOCUS_POINTER_ROOT) {
            return false;
        }
        const ReplyPointer<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
        if (!tree || tree->parent == XCB_NONE) {
            return false;
        }
        current = tree->parent;
    }
    return false;
}

} // namespace

X11FocusEvents::X11FocusEvents(std::function<quint32()> window,
                               std::function<void(KeyboardFocusChange)> onChange)
    : window_(std::move(window)), onChange_(std::move(onChange)) {
    if (isAvailable()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

X11FocusEvents::~X11FocusEvents() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
    }
}

bool X11FocusEvents::isAvailable() {
    return QCoreApplication::instance() != nullptr &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

bool X11FocusEvents::nativeEventFilter(const QByteArray& eventType, void* message,
                                       qintptr* result) {
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) {
        return false;
    }
    // FocusIn and FocusOut share one layout.
    const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
    const quint32 window = window_();
    if (window == 0 || focus->event != window) {
        return false;
    }
    // Sent because the pointer is over the window, or because the keyboard moved between the
    // window and one inside it: the window itself neither got nor lost the keyboard.
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER ||
        focus->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
        focus->detail == XCB_NOTIFY_DETAIL_NONE || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR) {
        return false;
    }
    if (type == XCB_FOCUS_IN) {
        onChange_(KeyboardFocusChange::gained);
    } else if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB) {
        // The focus stays; a grab only sends the keys elsewhere while it lasts.
        onChange_(KeyboardFocusChange::grabbed);
    } else if (keyboardIsOn(window)) {
        // Read late: the keyboard has come back since. A FocusIn for the window follows.
        onChange_(KeyboardFocusChange::returned);
    } else {
        onChange_(KeyboardFocusChange::lost);
    }
    // Qt reads the event too.
    return false;
}

} // namespace vellomira
