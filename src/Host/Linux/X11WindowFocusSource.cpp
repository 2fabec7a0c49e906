#include "Host/Linux/X11WindowFocusSource.h"

#include "Host/Linux/X11Connection.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <xcb/xcb.h>

namespace vellomira {

namespace {

// Element values: a kind in the top bits, then the window hit and the client it belongs to
// (window identifiers fit in 29 bits), or a process identifier.
enum class Kind : quint64 { client = 0, inside = 1, application = 2, overlay = 3, desktop = 4 };
constexpr int kindShift = 60;
constexpr int innerShift = 29;
constexpr quint64 windowMask = (quint64{1} << 29) - 1;

WindowFocusElement element(Kind kind, quint64 client, quint64 inner = 0) {
    return {(static_cast<quint64>(kind) << kindShift) | ((inner & windowMask) << innerShift) |
            (client & windowMask)};
}
Kind kindOf(const WindowFocusElement& element) {
    return static_cast<Kind>(element.value >> kindShift);
}
quint32 windowIn(const WindowFocusElement& element) {
    return static_cast<quint32>(element.value & windowMask);
}

bool usable(float timeout) {
    return std::isfinite(timeout) && timeout > 0.0f;
}

// Minimised in ICCCM's terms.
constexpr quint32 iconicState = 3;

// The process's start time in clock ticks since boot: two processes under one identifier
// never share it. Nothing when no process runs under the identifier, or it is a zombie.
std::optional<quint64> startTime(qint32 processID) {
    if (processID < 1) {
        return std::nullopt;
    }
    QFile file(QStringLiteral("/proc/%1/stat").arg(processID));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray stat = file.readAll();
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // Field 3 (state) is the first here; field 22 (start time) the twentieth.
    if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X") {
        return std::nullopt;
    }
    bool ok = false;
    const quint64 value = fields.at(19).toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

} // namespace

X11WindowFocusSource::X11WindowFocusSource(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {}

bool X11WindowFocusSource::isTrusted() {
    return connection_ != nullptr;
}

std::vector<quint32> X11WindowFocusSource::atoms(quint32 window, const char* property) {
    return connection_->cardinals(window, property, XCB_ATOM_ATOM);
}

std::optional<qint32> X11WindowFocusSource::processOf(quint32 window) {
    return connection_->windowProcess(window);
}

std::optional<quint32> X11WindowFocusSource::clientOf(quint32 window) {
    return connection_->clientWindow(window);
}

std::optional<quint32> X11WindowFocusSource::windowType(quint32 client) {
    const std::vector<quint32> types = atoms(client, "_NET_WM_WINDOW_TYPE");
    if (!types.empty()) {
        return types.front();
    }
    return std::nullopt;
}

std::optional<quint32> X11WindowFocusSource::activeWindow() {
    return connection_->activeWindow();
}

std::vector<quint32> X11WindowFocusSource::clients() {
    return connection_->managedWindows();
}

bool X11WindowFocusSource::supports(const char* name) {
    const std::vector<quint32> supported = atoms(connection_->root(), "_NET_SUPPORTED");
    return std::find(supported.begin(), supported.end(), connection_->atom(name)) !=
           supported.end();
}

void X11WindowFocusSource::sendToRoot(quint32 window, const char* type, std::vector<quint32> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = connection_->atom(type);
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) {
        message.data.data32[i] = data[i];
    }
    xcb_send_event(connection_->connection(), 0, connection_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_->connection());
}

std::optional<WindowFocusElement> X11WindowFocusSource::hitTest(InputLocation point,
                                                                float timeout) {
    if (!connection_ || !usable(timeout)) {
        return std::nullopt;
    }
    xcb_connection_t* c = connection_->connection();
    const auto [x, y] = connection_->fromDesktop(point);
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767) {
        return std::nullopt;
    }
    const quint32 root = connection_->root();
    // The top-level window there, as the display itself would deliver a click.
    const auto childAt = [&](quint32 window) -> std::optional<quint32> {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            c,
            xcb_translate_coordinates(c, root, window, static_cast<qint16>(x),
                                      static_cast<qint16>(y)),
            nullptr);
        if (reply == nullptr) {
            return std::nullopt;
        }
        const quint32 child = reply->child;
        std::free(reply);
        return child;
    };
    const std::optional<quint32> top = childAt(root);
    if (!top) {
        return std::nullopt;
    }
    if (*top == XCB_WINDOW_NONE) {
        return element(Kind::desktop, 0);
    }
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *top), nullptr);
    if (attributes == nullptr) {
        return std::nullopt;
    }
    const bool overlay = attributes->override_redirect != 0;
    std::free(attributes);
    if (overlay) {
        return element(Kind::overlay, *top);
    }
    const std::optional<quint32> client = clientOf(*top);
    if (!client) {
        return element(Kind::desktop, *top);
    }
    quint32 deepest = *top;
    for (int depth = 0; depth < 8; ++depth) {
        const std::optional<quint32> child = childAt(deepest);
        if (!child || *child == XCB_WINDOW_NONE) {
            break;
        }
        deepest = *child;
    }
    if (deepest == *client) {
        return element(Kind::client, *client);
    }
    return element(Kind::inside, *client, deepest);
}

std::optional<WindowFocusElement> X11WindowFocusSource::relation(WindowFocusRelation relation,
                                                                 const WindowFocusElement& target,
                                                                 float timeout) {
    if (!connection_ || !usable(timeout)) {
        return std::nullopt;
    }
    const Kind kind = kindOf(target);
    if (relation != WindowFocusRelation::focusedWindow) {
        if (kind != Kind::client && kind != Kind::inside) {
            return std::nullopt;
        }
        return element(Kind::client, windowIn(target));
    }
    if (kind != Kind::application) {
        return std::nullopt;
    }
    const auto processID = static_cast<qint32>(windowIn(target));
    // The active window when it is the application's, else its topmost shown window.
    if (const auto active = activeWindow(); active && processOf(*active) == processID) {
        return element(Kind::client, *active);
    }
    const std::vector<quint32> stacking = clients();
    const std::vector<std::optional<qint32>> owners = connection_->windowProcesses(stacking);
    const std::vector<std::optional<QByteArray>> states =
        connection_->properties(stacking, connection_->atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    const quint32 hidden = connection_->atom("_NET_WM_STATE_HIDDEN");
    // From the top of the stack down.
    for (std::size_t i = stacking.size(); i-- > 0;) {
        if (owners[i] != processID) {
            continue;
        }
        bool isHidden = false;
        for (qsizetype offset = 0; states[i] && offset + 4 <= states[i]->size(); offset += 4) {
            quint32 state = 0;
            std::memcpy(&state, states[i]->constData() + offset, 4);
            isHidden = isHidden || state == hidden;
        }
        if (!isHidden) {
            return element(Kind::client, stacking[i]);
        }
    }
    return std::nullopt;
}

std::optional<WindowFocusRole> X11WindowFocusSource::role(const WindowFocusElement& target,
                                                          float timeout) {
    if (!connection_ || !usable(timeout)) {
        return std::nullopt;
    }
    switch (kindOf(target)) {
    case Kind::client: {
        const std::optional<quint32> type = windowType(windowIn(target));
        for (const char* menu : {"_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                                 "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                 "_NET_WM_WINDOW_TYPE_COMBO"}) {
            if (type == connection_->atom(menu)) {
                return WindowFocusRole::menu;
            }
        }
        return WindowFocusRole::window;
    }
    case Kind::inside:
    case Kind::application:
        return WindowFocusRole::other;
    case Kind::overlay:
        return WindowFocusRole::menu;
    case Kind::desktop:
        return WindowFocusRole::unknown;
    }
    return std::nullopt;
}

std::optional<bool> X11WindowFocusSource::isStandardWindow(const WindowFocusElement& target,
                                                           float timeout) {
    if (!connection_ || !usable(timeout) || kindOf(target) != Kind::client) {
        return std::nullopt;
    }
    const quint32 client = windowIn(target);
    const std::optional<quint32> type = windowType(client);
    if (type) {
        return *type == connection_->atom("_NET_WM_WINDOW_TYPE_NORMAL");
    }
    // Without a type, a window that names a parent is a dialog (EWMH).
    return connection_->cardinals(client, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW).empty();
}

std::optional<bool> X11WindowFocusSource::flag(WindowFocusFlag flag,
                                               const WindowFocusElement& target, float timeout) {
    if (!connection_ || !usable(timeout) || kindOf(target) != Kind::client) {
        return std::nullopt;
    }
    const quint32 client = windowIn(target);
    const std::vector<quint32> state = atoms(client, "_NET_WM_STATE");
    const auto has = [&](const char* name) {
        return std::find(state.begin(), state.end(), connection_->atom(name)) != state.end();
    };
    if (flag == WindowFocusFlag::modal) {
        return has("_NET_WM_STATE_MODAL");
    }
    const quint32 wmState = connection_->atom("WM_STATE");
    const std::vector<quint32> icccm = connection_->cardinals(client, "WM_STATE", wmState);
    return has("_NET_WM_STATE_HIDDEN") || (!icccm.empty() && icccm.front() == iconicState);
}

std::optional<qint32> X11WindowFocusSource::processID(const WindowFocusElement& target) {
    if (!connection_) {
        return std::nullopt;
    }
    switch (kindOf(target)) {
    case Kind::client:
    case Kind::inside:
        return processOf(windowIn(target));
    case Kind::application:
        return static_cast<qint32>(windowIn(target));
    case Kind::overlay:
        return processOf(windowIn(target));
    case Kind::desktop:
        break;
    }
    return std::nullopt;
}

std::optional<quint64> X11WindowFocusSource::runningInstance(qint32 processID) {
    return startTime(processID);
}

std::optional<WindowFocusProcess> X11WindowFocusSource::process(qint32 processID) {
    const std::optional<quint64> instance = startTime(processID);
    if (!connection_ || !instance) {
        return std::nullopt;
    }
    WindowFocusProcess result;
    result.instance = *instance;
    const quint32 normal = connection_->atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const std::vector<quint32> managed = clients();
    const std::vector<std::optional<qint32>> owners = connection_->windowProcesses(managed);
    const std::vector<std::optional<quint32>> types =
        connection_->firstCardinals(managed, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
    for (std::size_t i = 0; i < managed.size(); ++i) {
        if (owners[i] == processID && (!types[i] || *types[i] == normal)) {
            result.isRegular = true;
            break;
        }
    }
    const std::optional<quint32> active = activeWindow();
    result.isActive = active && processOf(*active) == processID;
    return result;
}

std::optional<WindowFocusElement> X11WindowFocusSource::application(qint32 processID) {
    if (processID < 1) {
        return std::nullopt;
    }
    return element(Kind::application, static_cast<quint64>(processID));
}

std::optional<std::vector<WindowListEntry>> X11WindowFocusSource::windowList() {
    if (!connection_) {
        return std::nullopt;
    }
    xcb_connection_t* c = connection_->connection();
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, connection_->root()), nullptr);
    if (tree == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // Bottom to top, as the display stacks them.
    const std::vector<quint32> stacked(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    // Asked all at once: one wait for the display instead of two per window.
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (const quint32 window : stacked) {
        attributeCookies.push_back(xcb_get_window_attributes(c, window));
        geometryCookies.push_back(xcb_get_geometry(c, window));
    }
    std::vector<WindowListEntry> list;
    std::vector<quint32> listed;
    for (std::size_t i = stacked.size(); i-- > 0;) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, attributeCookies[i], nullptr);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryCookies[i], nullptr);
        const bool shown = attributes != nullptr && geometry != nullptr &&
                           attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                           attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        if (shown) {
            WindowListEntry entry;
            entry.layer = 0;
            entry.alpha = 1.0;
            const int width = geometry->width + 2 * geometry->border_width;
            const int height = geometry->height + 2 * geometry->border_width;
            const InputLocation bottomLeft =
                connection_->toDesktop(geometry->x, geometry->y + height - 1);
            entry.x = bottomLeft.x;
            entry.y = bottomLeft.y;
            entry.width = width;
            entry.height = height;
            list.push_back(entry);
            listed.push_back(stacked[i]);
        }
        std::free(attributes);
        std::free(geometry);
    }
    // Owners: a window manager's frame belongs to the client it holds; any other window (a
    // pop-up, a tooltip) belongs to the program that made it.
    const std::vector<quint32> managed = clients();
    const std::vector<std::optional<quint32>> frames = connection_->topLevelsOf(managed);
    std::map<quint32, quint32> clientOfFrame;
    for (std::size_t i = 0; i < managed.size(); ++i) {
        if (frames[i]) {
            clientOfFrame.emplace(*frames[i], managed[i]);
        }
    }
    std::vector<quint32> named;
    for (const quint32 window : listed) {
        const auto it = clientOfFrame.find(window);
        named.push_back(it != clientOfFrame.end() ? it->second : window);
    }
    const std::vector<std::optional<qint32>> owners = connection_->windowProcesses(named);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].ownerProcessID = owners[i];
    }
    return list;
}

bool X11WindowFocusSource::raise(const WindowFocusElement& window, float timeout) {
    if (!connection_ || !usable(timeout) || kindOf(window) != Kind::client) {
        return false;
    }
    const quint32 client = windowIn(window);
    if (supports("_NET_RESTACK_WINDOW")) {
        // Source 2, a pager's request on the user's behalf; no sibling; detail Above (0).
        sendToRoot(client, "_NET_RESTACK_WINDOW", {2, XCB_WINDOW_NONE, 0});
    } else {
        const quint32 above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_->connection(), client, XCB_CONFIG_WINDOW_STACK_MODE,
                             &above);
        xcb_flush(connection_->connection());
    }
    return true;
}

bool X11WindowFocusSource::makeMain(const WindowFocusElement& window, float timeout) {
    if (!connection_ || !usable(timeout) || kindOf(window) != Kind::client) {
        return false;
    }
    // Without a window manager that takes the request, nobody would ever answer it.
    if (!supports("_NET_ACTIVE_WINDOW")) {
        return false;
    }
    // Source 2, a pager's request on the user's behalf, which window managers honour without
    // their focus-stealing prevention.
    sendToRoot(windowIn(window), "_NET_ACTIVE_WINDOW",
               {2, XCB_CURRENT_TIME, activeWindow().value_or(XCB_WINDOW_NONE)});
    return true;
}

bool X11WindowFocusSource::activate(qint32 processID) {
    return connection_ != nullptr && startTime(processID).has_value();
}

} // namespace vellomira
