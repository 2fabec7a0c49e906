#include "Host/Linux/X11Connection.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace vellomira {

std::shared_ptr<X11Connection> X11Connection::open() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::shared_ptr<X11Connection>(new X11Connection(connection, screens.data));
}

X11Connection::X11Connection(xcb_connection_t* connection, xcb_screen_t* screen)
    : connection_(connection), screen_(screen) {
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { dispatchEvents(); });
}

X11Connection::~X11Connection() {
    notifier_.reset();
    xcb_disconnect(connection_);
}

quint32 X11Connection::root() const {
    return screen_->root;
}

quint32 X11Connection::atom(const char* name) {
    std::lock_guard lock(atomsMutex_);
    const auto it = atoms_.find(QByteArray(name));
    if (it != atoms_.end()) {
        return it->second;
    }
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<quint16>(std::strlen(name)), name),
        nullptr);
    const quint32 value = reply != nullptr ? reply->atom : quint32(XCB_ATOM_NONE);
    std::free(reply);
    if (value != XCB_ATOM_NONE) {
        atoms_[QByteArray(name)] = value;
    }
    return value;
}

int X11Connection::addListener(Listener listener) {
    const int id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

void X11Connection::removeListener(int id) {
    listeners_.erase(id);
}

void X11Connection::dispatchEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // A listener may remove itself or another while the event is handed round.
        const std::map<int, Listener> current = listeners_;
        for (const auto& [id, listener] : current) {
            if (listeners_.contains(id)) {
                listener(*event);
            }
        }
        std::free(event);
    }
}

std::optional<QByteArray> X11Connection::property(quint32 window, quint32 property, quint32 type) {
    if (property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // Titles and lists are small; 1 MiB is far beyond any real one.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1 << 18), nullptr);
    if (reply == nullptr || reply->type == XCB_ATOM_NONE) {
        std::free(reply);
        return std::nullopt;
    }
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

std::vector<quint32> X11Connection::cardinals(quint32 window, const char* name, quint32 type) {
    std::vector<quint32> values;
    const std::optional<QByteArray> bytes = property(window, atom(name), type);
    if (!bytes) {
        return values;
    }
    for (qsizetype offset = 0; offset + 4 <= bytes->size(); offset += 4) {
        quint32 value = 0;
        std::memcpy(&value, bytes->constData() + offset, 4);
        values.push_back(value);
    }
    return values;
}

} // namespace vellomira
