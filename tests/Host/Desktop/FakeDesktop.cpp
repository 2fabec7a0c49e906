#include "Host/Desktop/FakeDesktop.h"

#include <cstdlib>
#include <cstring>

namespace vellomira::test {

FakeDesktop::~FakeDesktop() {
    if (connection_ == nullptr) {
        return;
    }
    for (const char* name : {"_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST",
                             "_NET_SUPPORTED"}) {
        xcb_delete_property(connection_, root_, atom(name));
    }
    for (const std::vector<xcb_window_t>* list : {&windows_, &closed_}) {
        for (const xcb_window_t window : *list) {
            xcb_destroy_window(connection_, window);
        }
    }
    sync();
}

xcb_atom_t FakeDesktop::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<quint16>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
}

void FakeDesktop::setProperty(xcb_window_t window, const char* name, xcb_atom_t type, int format,
                              const void* data, quint32 length) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), type,
                        static_cast<quint8>(format), length, data);
}

xcb_window_t FakeDesktop::open(const Window& wanted) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const quint32 pid = static_cast<quint32>(wanted.processID);
    setProperty(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pid, 1);
    if (wanted.utf8Title) {
        setProperty(window, "_NET_WM_NAME", atom("UTF8_STRING"), 8, wanted.utf8Title->constData(),
                    static_cast<quint32>(wanted.utf8Title->size()));
    }
    if (wanted.latin1Title) {
        setProperty(window, "WM_NAME", XCB_ATOM_STRING, 8, wanted.latin1Title->constData(),
                    static_cast<quint32>(wanted.latin1Title->size()));
    }
    if (wanted.windowClass) {
        const QByteArray value =
            wanted.windowClass->first + '\0' + wanted.windowClass->second + '\0';
        setProperty(window, "WM_CLASS", XCB_ATOM_STRING, 8, value.constData(),
                    static_cast<quint32>(value.size()));
    }
    if (wanted.desktopEntry) {
        setProperty(window, "_GTK_APPLICATION_ID", atom("UTF8_STRING"), 8,
                    wanted.desktopEntry->constData(),
                    static_cast<quint32>(wanted.desktopEntry->size()));
    }
    windows_.push_back(window);
    publishStacking();
    return window;
}

void FakeDesktop::close(xcb_window_t window) {
    std::erase(windows_, window);
    closed_.push_back(window);
    publishStacking();
}

xcb_window_t FakeDesktop::openFocused(qint32 processID) {
    const xcb_window_t window = open({processID, "Foco", {}, {}, {}});
    const quint32 mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(connection_, window);
    sync();
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    setActive(window);
    return window;
}

void FakeDesktop::publishStacking() {
    // Windows are only ever added and never raised here, so both lists have the same order.
    setProperty(root_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 32, windows_.data(),
                static_cast<quint32>(windows_.size()));
    setProperty(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 32, windows_.data(),
                static_cast<quint32>(windows_.size()));
    sync();
}

void FakeDesktop::setActive(xcb_window_t window) {
    setProperty(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &window, 1);
    sync();
}

bool FakeDesktop::becomeWindowManager() {
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_generic_error_t* error = xcb_request_check(
        connection_,
        xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
    std::free(error);
    if (error != nullptr) {
        return false;
    }
    const xcb_atom_t supported = atom("_NET_ACTIVE_WINDOW");
    setProperty(root_, "_NET_SUPPORTED", XCB_ATOM_ATOM, 32, &supported, 1);
    sync();
    managing_ = true;
    return true;
}

int FakeDesktop::serve() {
    int handled = 0;
    const xcb_atom_t request = atom("_NET_ACTIVE_WINDOW");
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            keys_.append({type == XCB_KEY_PRESS, key->detail, key->state});
        }
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == request) {
                ++handled;
                requests_.append(message->window);
                if (accepting_) {
                    setActive(message->window);
                }
            }
        }
        std::free(event);
    }
    return handled;
}

} // namespace vellomira::test
