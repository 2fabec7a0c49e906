#include "Host/Linux/X11Connection.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace vellomira {

std::shared_ptr<X11Connection> X11Connection::open(Events events) {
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
    return std::shared_ptr<X11Connection>(new X11Connection(connection, screens.data, events));
}

X11Connection::X11Connection(xcb_connection_t* connection, xcb_screen_t* screen, Events events)
    : connection_(connection), screen_(screen) {
    // Clients' processes are told from version 1.2 on.
    const xcb_query_extension_reply_t* resources = xcb_get_extension_data(connection_, &xcb_res_id);
    if (resources != nullptr && resources->present != 0) {
        xcb_res_query_version_reply_t* version = xcb_res_query_version_reply(
            connection_, xcb_res_query_version(connection_, 1, 2), nullptr);
        clientProcesses_ =
            version != nullptr && (version->server_major > 1 ||
                                   (version->server_major == 1 && version->server_minor >= 2));
        std::free(version);
    }
    if (events == Events::ownThread) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { dispatchEvents(); });
    // A request that waits for its reply reads whatever events the display sent meanwhile;
    // they then sit in the library's queue and the socket no longer announces them. They are
    // handed out before the thread goes to sleep, so none waits for the next event to come.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(),
                         [this] { dispatchEvents(); });
    }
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

InputLocation X11Connection::toDesktop(int x, int y) const {
    return {static_cast<double>(x), static_cast<double>(screen_->height_in_pixels - 1 - y)};
}

std::pair<int, int> X11Connection::fromDesktop(InputLocation location) const {
    return {static_cast<int>(std::lround(location.x)),
            screen_->height_in_pixels - 1 - static_cast<int>(std::lround(location.y))};
}

void X11Connection::selectRootEvents(quint32 mask) {
    rootEventMask_ |= mask;
    xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &rootEventMask_);
    xcb_flush(connection_);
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

std::vector<std::optional<QByteArray>>
X11Connection::properties(const std::vector<quint32>& windows, quint32 property, quint32 type) {
    std::vector<std::optional<QByteArray>> values(windows.size());
    if (property == XCB_ATOM_NONE) {
        return values;
    }
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const quint32 window : windows) {
        cookies.push_back(xcb_get_property(connection_, 0, window, property, type, 0, 1 << 18));
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookies[i], nullptr);
        if (reply != nullptr && reply->type != XCB_ATOM_NONE) {
            values[i] = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                                   xcb_get_property_value_length(reply));
        }
        std::free(reply);
    }
    return values;
}

std::vector<std::optional<quint32>>
X11Connection::firstCardinals(const std::vector<quint32>& windows, const char* name, quint32 type) {
    std::vector<std::optional<quint32>> values;
    for (const std::optional<QByteArray>& bytes : properties(windows, atom(name), type)) {
        std::optional<quint32> value;
        if (bytes && bytes->size() >= 4) {
            quint32 number = 0;
            std::memcpy(&number, bytes->constData(), 4);
            value = number;
        }
        values.push_back(value);
    }
    return values;
}

std::vector<std::optional<quint32>>
X11Connection::topLevelsOf(const std::vector<quint32>& windows) {
    std::vector<std::optional<quint32>> tops(windows.size());
    std::vector<quint32> current = windows;
    std::vector<std::size_t> open(windows.size());
    for (std::size_t i = 0; i < open.size(); ++i) {
        open[i] = i;
    }
    // Window managers nest a client a few levels deep at most.
    for (int level = 0; level < 8 && !open.empty(); ++level) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const std::size_t index : open) {
            cookies.push_back(xcb_query_tree(connection_, current[index]));
        }
        std::vector<std::size_t> still;
        for (std::size_t k = 0; k < open.size(); ++k) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, cookies[k], nullptr);
            const std::size_t index = open[k];
            if (tree != nullptr) {
                if (tree->parent == screen_->root) {
                    tops[index] = current[index];
                } else if (tree->parent != XCB_WINDOW_NONE) {
                    current[index] = tree->parent;
                    still.push_back(index);
                }
            }
            std::free(tree);
        }
        open = std::move(still);
    }
    return tops;
}

std::optional<quint32> X11Connection::clientWindow(quint32 window, int depth) {
    const quint32 wmState = atom("WM_STATE");
    std::vector<quint32> level{window};
    for (int step = 0; step <= depth && !level.empty(); ++step) {
        const std::vector<std::optional<QByteArray>> states = properties(level, wmState, wmState);
        for (std::size_t i = 0; i < level.size(); ++i) {
            if (states[i]) {
                return level[i];
            }
        }
        if (step == depth) {
            break;
        }
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const quint32 parent : level) {
            cookies.push_back(xcb_query_tree(connection_, parent));
        }
        std::vector<quint32> next;
        for (const xcb_query_tree_cookie_t cookie : cookies) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, cookie, nullptr);
            if (tree != nullptr) {
                const xcb_window_t* children = xcb_query_tree_children(tree);
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree));
            }
            std::free(tree);
        }
        level = std::move(next);
    }
    return std::nullopt;
}

std::optional<qint32> X11Connection::windowProcess(quint32 window) {
    return windowProcesses({window}).front();
}

std::vector<std::optional<qint32>>
X11Connection::windowProcesses(const std::vector<quint32>& windows) {
    std::vector<std::optional<qint32>> processes(windows.size());
    const auto valid = [](quint32 pid) {
        return pid != 0 && pid <= 0x7fffffff ? std::optional<qint32>(static_cast<qint32>(pid))
                                             : std::nullopt;
    };
    if (!clientProcesses_) {
        const std::vector<std::optional<quint32>> named =
            firstCardinals(windows, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            processes[i] = named[i] ? valid(*named[i]) : std::nullopt;
        }
        return processes;
    }
    // The display answers for the program that owns each identifier, named in the answer by
    // the base of its identifiers.
    std::vector<xcb_res_client_id_spec_t> specs;
    specs.reserve(windows.size());
    for (const quint32 window : windows) {
        specs.push_back({window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
    }
    xcb_res_query_client_ids_reply_t* reply = xcb_res_query_client_ids_reply(
        connection_,
        xcb_res_query_client_ids(connection_, static_cast<quint32>(specs.size()), specs.data()),
        nullptr);
    if (reply == nullptr) {
        return processes;
    }
    std::map<quint32, quint32> pidOfBase;
    for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply);
         it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            pidOfBase[it.data->spec.client] = *xcb_res_client_id_value_value(it.data);
        }
    }
    std::free(reply);
    const quint32 idMask = xcb_get_setup(connection_)->resource_id_mask;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i] == XCB_WINDOW_NONE) {
            continue;
        }
        const auto it = pidOfBase.find(windows[i] & ~idMask);
        if (it != pidOfBase.end()) {
            processes[i] = valid(it->second);
        }
    }
    return processes;
}

std::optional<quint32> X11Connection::activeWindow() {
    const std::vector<quint32> active =
        cardinals(screen_->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    if (active.empty() || active.front() == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    return active.front();
}

std::vector<quint32> X11Connection::managedWindows() {
    std::vector<quint32> windows =
        cardinals(screen_->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    if (windows.empty()) {
        windows = cardinals(screen_->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    }
    return windows;
}

std::optional<quint32> X11Connection::topLevelAt(int x, int y) {
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767) {
        return std::nullopt;
    }
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, screen_->root, screen_->root, static_cast<qint16>(x),
                                  static_cast<qint16>(y)),
        nullptr);
    if (reply == nullptr || reply->child == XCB_WINDOW_NONE) {
        std::free(reply);
        return std::nullopt;
    }
    const quint32 child = reply->child;
    std::free(reply);
    return child;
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
