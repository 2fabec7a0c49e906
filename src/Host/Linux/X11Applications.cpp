#include "Host/Linux/X11Applications.h"

#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/X11Connection.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

namespace vellomira {

X11Applications::X11Applications(std::shared_ptr<X11Connection> connection,
                                 std::shared_ptr<DesktopEntries> entries)
    : connection_(std::move(connection)), entries_(std::move(entries)) {}

std::pair<QString, QString> X11Applications::classNames(quint32 window) {
    const std::optional<QString> windowClass = text(window, "WM_CLASS", "STRING");
    if (!windowClass) {
        return {};
    }
    // Instance name, then class name, each ended by a zero byte.
    const QStringList parts = windowClass->split(QChar(0));
    return {parts.value(0), parts.value(1)};
}

std::optional<QString> X11Applications::namedEntry(quint32 window) {
    std::optional<QString> entry = text(window, "_GTK_APPLICATION_ID", "UTF8_STRING");
    if (!entry) {
        entry = text(window, "_KDE_NET_WM_DESKTOP_FILE", "UTF8_STRING");
    }
    return entry;
}

std::optional<QString> X11Applications::text(quint32 window, const char* property,
                                             const char* type) {
    const quint32 typeAtom =
        std::strcmp(type, "STRING") == 0 ? quint32(XCB_ATOM_STRING) : connection_->atom(type);
    const std::optional<QByteArray> bytes =
        connection_->property(window, connection_->atom(property), typeAtom);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    return typeAtom == XCB_ATOM_STRING ? QString::fromLatin1(*bytes) : QString::fromUtf8(*bytes);
}

std::optional<Applications::Window> X11Applications::activeWindow() {
    if (!connection_) {
        return std::nullopt;
    }
    const std::optional<quint32> window = connection_->activeWindow();
    return window ? std::optional<Window>(*window) : std::nullopt;
}

std::optional<qint32> X11Applications::windowProcess(Window window) {
    if (!connection_ || window > 0xffffffffu) {
        return std::nullopt;
    }
    const std::vector<quint32> managed = connection_->managedWindows();
    if (std::find(managed.begin(), managed.end(), quint32(window)) == managed.end()) {
        return std::nullopt;
    }
    return processOf(quint32(window));
}

std::optional<qint32> X11Applications::processOf(quint32 window) {
    return connection_->windowProcess(window);
}

std::optional<quint32> X11Applications::windowOf(qint32 processID) {
    if (const auto active = connection_->activeWindow();
        active && processOf(*active) == processID) {
        return active;
    }
    const std::vector<quint32> windows = connection_->managedWindows();
    const std::vector<std::optional<qint32>> owners = connection_->windowProcesses(windows);
    // The stacking list runs from bottom to top.
    for (std::size_t i = windows.size(); i-- > 0;) {
        if (owners[i] == processID) {
            return windows[i];
        }
    }
    return std::nullopt;
}

std::optional<Applications::Application> X11Applications::frontmost() {
    if (!connection_) {
        return std::nullopt;
    }
    const std::optional<quint32> window = connection_->activeWindow();
    return window ? applicationOf(*window) : std::nullopt;
}

std::optional<Applications::Application> X11Applications::applicationOf(quint32 window) {
    const std::optional<qint32> processID = processOf(window);
    if (!processID) {
        return std::nullopt;
    }
    Application application;
    application.processID = *processID;
    const std::optional<QString> named = namedEntry(window);
    const auto [instance, className] = classNames(window);
    if (const auto entry =
            entries_ ? entries_->forWindow(named, instance, className) : std::nullopt) {
        application.identifier = entry->id;
        if (!entry->name.isEmpty()) {
            application.name = entry->name;
        }
    } else if (named) {
        // An id the window names stays its identifier, installed or not.
        application.identifier = named;
    }
    const QString fallback = className.isEmpty() ? instance : className;
    if (!fallback.isEmpty()) {
        if (!application.identifier) {
            application.identifier = fallback;
        }
        if (!application.name) {
            application.name = fallback;
        }
    }
    return application;
}

std::vector<Applications::Application> X11Applications::runningApplications() {
    std::vector<Application> result;
    if (!connection_) {
        return result;
    }
    const std::vector<quint32> windows =
        connection_->cardinals(connection_->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    for (const quint32 window : windows) {
        std::optional<Application> application = applicationOf(window);
        if (application && std::none_of(result.begin(), result.end(), [&](const auto& known) {
                return known.processID == application->processID;
            })) {
            result.push_back(std::move(*application));
        }
    }
    return result;
}

class X11Applications::X11Observation final : public Applications::Observation {
public:
    X11Observation(X11Applications& owner, ActivationCallback onActivate,
                   TerminationCallback onTerminate, WindowCallback onWindow)
        : owner_(owner), onActivate_(std::move(onActivate)), onTerminate_(std::move(onTerminate)),
          onWindow_(std::move(onWindow)) {
        X11Connection& connection = *owner_.connection_;
        activeAtom_ = connection.atom("_NET_ACTIVE_WINDOW");
        clientsAtom_ = connection.atom("_NET_CLIENT_LIST");
        connection.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
        const auto front = owner_.frontmost();
        front_ = front ? std::optional<qint32>(front->processID) : std::nullopt;
        window_ = connection.activeWindow();
        known_ = owners();
        listener_ = connection.addListener([this](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
                return;
            }
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.window != owner_.connection_->root()) {
                return;
            }
            if (notify.atom == activeAtom_) {
                activeChanged();
            } else if (notify.atom == clientsAtom_) {
                clientsChanged();
            }
        });
    }
    ~X11Observation() override { owner_.connection_->removeListener(listener_); }

private:
    // The processes of the managed windows, with what can be told of their applications.
    std::map<qint32, Application> owners() {
        std::map<qint32, Application> result;
        for (const quint32 window : owner_.connection_->cardinals(
                 owner_.connection_->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            if (auto application = owner_.applicationOf(window)) {
                result.emplace(application->processID, *application);
            }
        }
        return result;
    }

    void activeChanged() {
        // While the focus moves, window managers clear the active window for a moment: no
        // application comes forward then.
        const std::optional<quint32> window = owner_.connection_->activeWindow();
        if (!window || window == window_) {
            return;
        }
        window_ = window;
        const std::optional<Application> front = owner_.applicationOf(*window);
        const std::optional<qint32> processID =
            front ? std::optional<qint32>(front->processID) : std::nullopt;
        // Another window of the same application coming forward activates no application.
        if (processID != front_) {
            front_ = processID;
            if (onActivate_) {
                onActivate_(front);
            }
        }
        if (onWindow_) {
            onWindow_(front, *window);
        }
    }

    void clientsChanged() {
        std::map<qint32, Application> now = owners();
        std::vector<Application> gone;
        for (const auto& [processID, application] : known_) {
            if (!now.contains(processID) && owner_.isTerminated(processID)) {
                gone.push_back(application);
            }
        }
        // A process whose windows all closed but that still runs is remembered until it quits.
        for (const auto& [processID, application] : known_) {
            if (!now.contains(processID) && !owner_.isTerminated(processID)) {
                now.emplace(processID, application);
            }
        }
        known_ = std::move(now);
        for (const Application& application : gone) {
            if (onTerminate_) {
                onTerminate_(application);
            }
        }
    }

    X11Applications& owner_;
    ActivationCallback onActivate_;
    TerminationCallback onTerminate_;
    WindowCallback onWindow_;
    quint32 activeAtom_ = 0;
    quint32 clientsAtom_ = 0;
    int listener_ = 0;
    std::optional<qint32> front_;
    std::optional<quint32> window_;
    std::map<qint32, Application> known_;
};

std::unique_ptr<Applications::Observation> X11Applications::observe(ActivationCallback onActivate,
                                                                    TerminationCallback onTerminate,
                                                                    WindowCallback onWindow) {
    if (!connection_) {
        return nullptr;
    }
    return std::make_unique<X11Observation>(*this, std::move(onActivate), std::move(onTerminate),
                                            std::move(onWindow));
}

bool X11Applications::activate(qint32 processID) {
    if (!connection_) {
        return false;
    }
    const std::optional<quint32> window = windowOf(processID);
    return window && requestActivation(*window);
}

bool X11Applications::activateWindow(Window window) {
    return connection_ && window <= 0xffffffffu && requestActivation(quint32(window));
}

bool X11Applications::requestActivation(quint32 window) {
    // Without a window manager that understands the request, nothing would ever answer it.
    const quint32 request = connection_->atom("_NET_ACTIVE_WINDOW");
    const std::vector<quint32> supported =
        connection_->cardinals(connection_->root(), "_NET_SUPPORTED", XCB_ATOM_ATOM);
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) {
        return false;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // Source 2: a request on the user's behalf (as a task bar's), which window managers honour
    // without their focus-stealing prevention.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = connection_->activeWindow().value_or(XCB_WINDOW_NONE);
    xcb_send_event(connection_->connection(), 0, connection_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_->connection());
    return true;
}

bool X11Applications::isTerminated(qint32 processID) const {
    if (processID <= 0) {
        return true;
    }
    return ::kill(processID, 0) != 0 && errno == ESRCH;
}

std::optional<Applications::WindowClass> X11Applications::windowClass(qint32 processID) {
    if (!connection_) {
        return std::nullopt;
    }
    const std::optional<quint32> window = windowOf(processID);
    return window ? classOf(*window) : std::nullopt;
}

std::optional<Applications::WindowClass> X11Applications::windowClassOf(Window window) {
    if (!connection_ || window > 0xffffffffu) {
        return std::nullopt;
    }
    return classOf(quint32(window));
}

std::optional<Applications::WindowClass> X11Applications::classOf(quint32 window) {
    const auto [instance, className] = classNames(window);
    if (instance.isEmpty() && className.isEmpty()) {
        return std::nullopt;
    }
    const auto entry =
        entries_ ? entries_->forWindow(namedEntry(window), instance, className) : std::nullopt;
    return WindowClass{instance, className, entry && entry->isTerminal};
}

std::optional<QString> X11Applications::focusedWindowTitle(qint32 processID) {
    if (!connection_) {
        return std::nullopt;
    }
    const std::optional<quint32> window = windowOf(processID);
    if (!window) {
        return std::nullopt;
    }
    if (auto title = text(*window, "_NET_WM_NAME", "UTF8_STRING")) {
        return title;
    }
    return text(*window, "WM_NAME", "STRING");
}

} // namespace vellomira
