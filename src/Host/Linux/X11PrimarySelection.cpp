#include "Host/Linux/X11PrimarySelection.h"

#include "Host/Linux/PasteboardTypes.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Scheduler.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>

namespace vellomira {

namespace {

// The formats that mark a text secret on the clipboard (the concealed marker and the
// password-manager hint), as the clipboard writes them, and their data.
const std::vector<std::pair<QString, QByteArray>>& concealedMarkers() {
    static const std::vector<std::pair<QString, QByteArray>> markers =
        PasteboardTypes::formats({{{PasteboardTypes::concealedType, QByteArray()}}});
    return markers;
}

} // namespace

struct X11PrimarySelection::State : std::enable_shared_from_this<State> {
    enum class Phase {
        idle,
        // The user's selection is being read.
        reading,
        // The lent text is served.
        lent,
        // The user's text is served again.
        restored,
    };

    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<Scheduler> scheduler;
    Limits limits;
    xcb_window_t window = XCB_NONE;
    int listener = 0;
    Phase phase = Phase::idle;
    QByteArray lent;
    bool lentConcealed = false;
    // The process whose read of the lent text is the paste.
    qint32 reader = 0;
    // What the user had selected; nothing when there was nothing, or it could not be read.
    std::optional<QByteArray> saved;
    // Its owner marked it secret, as password managers mark what they put there.
    bool savedConcealed = false;
    // What is still awaited of the user's selection.
    bool awaitingText = false;
    bool awaitingHint = false;
    // Every lending and every change of phase moves it on: a timer of an earlier one does
    // nothing.
    quint64 turn = 0;
    std::function<void(bool)> ready;

    xcb_connection_t* c() const { return connection->connection(); }
    xcb_atom_t primary() const { return XCB_ATOM_PRIMARY; }

    bool makeWindow();
    void readSelection();
    void selectionRead(const xcb_selection_notify_event_t& notify);
    // The read of the user's selection is over: whatever came in time is what is put back.
    void readingEnded();
    // The data an answer brought, of that type (any but INCR for XCB_ATOM_ANY).
    std::optional<QByteArray> readProperty(const xcb_selection_notify_event_t& notify,
                                           xcb_atom_t type);
    void take();
    bool ownsSelection();
    void restore();
    void serve(const xcb_selection_request_event_t& request);
    void handle(const xcb_generic_event_t& event);
    void after(double seconds, void (State::*step)());
    // The largest property one request can write, with room for the request itself.
    std::size_t largestTransfer() const {
        return std::size_t(xcb_get_maximum_request_length(c())) * 4 - 1024;
    }
};

bool X11PrimarySelection::State::makeWindow() {
    if (window != XCB_NONE) {
        return true;
    }
    window = xcb_generate_id(c());
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_generic_error_t* error = xcb_request_check(
        c(), xcb_create_window_checked(c(), XCB_COPY_FROM_PARENT, window, connection->root(), -1,
                                       -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                                       XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask));
    if (error != nullptr) {
        std::free(error);
        window = XCB_NONE;
        return false;
    }
    const std::weak_ptr<State> weak = weak_from_this();
    listener = connection->addListener([weak](const xcb_generic_event_t& event) {
        if (const std::shared_ptr<State> self = weak.lock()) {
            self->handle(event);
        }
    });
    return true;
}

void X11PrimarySelection::State::after(double seconds, void (State::*step)()) {
    const std::weak_ptr<State> weak = weak_from_this();
    const quint64 at = turn;
    scheduler->schedule(seconds, [weak, at, step] {
        const std::shared_ptr<State> self = weak.lock();
        if (self && self->turn == at) {
            (self.get()->*step)();
        }
    });
}

void X11PrimarySelection::State::readSelection() {
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c(), xcb_get_selection_owner(c(), primary()), nullptr);
    const xcb_window_t current = owner != nullptr ? owner->owner : XCB_NONE;
    std::free(owner);
    if (current == XCB_NONE) {
        saved.reset();
        take();
        return;
    }
    phase = Phase::reading;
    ++turn;
    saved.reset();
    savedConcealed = false;
    awaitingText = true;
    awaitingHint = true;
    xcb_convert_selection(c(), window, primary(), connection->atom("UTF8_STRING"),
                          connection->atom("VELLOMIRA_PRIMARY"), XCB_CURRENT_TIME);
    const QByteArray hint = PasteboardTypes::passwordHintFormat.toLatin1();
    xcb_convert_selection(c(), window, primary(), connection->atom(hint.constData()),
                          connection->atom("VELLOMIRA_PRIMARY_HINT"), XCB_CURRENT_TIME);
    xcb_flush(c());
    // An owner that does not answer in time keeps its text: the selection is left empty after
    // the paste.
    after(limits.read, &State::readingEnded);
}

std::optional<QByteArray>
X11PrimarySelection::State::readProperty(const xcb_selection_notify_event_t& notify,
                                         xcb_atom_t type) {
    if (notify.property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c(),
        xcb_get_property(c(), 1, window, notify.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         quint32(largestTransfer() / 4)),
        nullptr);
    std::optional<QByteArray> value;
    // A selection larger than one transfer comes as INCR, and is not read.
    const bool typeFits =
        reply != nullptr &&
        (type == XCB_ATOM_ANY ? reply->type != connection->atom("INCR") : reply->type == type);
    if (typeFits && reply->format == 8 && reply->bytes_after == 0) {
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return value;
}

void X11PrimarySelection::State::selectionRead(const xcb_selection_notify_event_t& notify) {
    if (notify.target == connection->atom("UTF8_STRING") && awaitingText) {
        awaitingText = false;
        saved = readProperty(notify, connection->atom("UTF8_STRING"));
    } else if (notify.target ==
                   connection->atom(PasteboardTypes::passwordHintFormat.toLatin1().constData()) &&
               awaitingHint) {
        awaitingHint = false;
        const std::optional<QByteArray> hint = readProperty(notify, XCB_ATOM_ANY);
        savedConcealed = hint && hint->trimmed() == "secret";
    }
    if (!awaitingText && !awaitingHint) {
        readingEnded();
    }
}

void X11PrimarySelection::State::readingEnded() {
    // A text whose owner did not say in time whether it is secret is not put back.
    if (awaitingHint) {
        saved.reset();
    }
    awaitingText = false;
    awaitingHint = false;
    take();
}

bool X11PrimarySelection::State::ownsSelection() {
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c(), xcb_get_selection_owner(c(), primary()), nullptr);
    const bool owned = owner != nullptr && owner->owner == window;
    std::free(owner);
    return owned;
}

void X11PrimarySelection::State::take() {
    ++turn;
    xcb_set_selection_owner(c(), window, primary(), XCB_CURRENT_TIME);
    const bool owned = ownsSelection();
    phase = owned ? Phase::lent : Phase::idle;
    if (owned) {
        after(limits.hold, &State::restore);
    }
    if (std::function<void(bool)> done = std::exchange(ready, nullptr)) {
        done(owned);
    }
}

void X11PrimarySelection::State::restore() {
    if (phase != Phase::lent) {
        return;
    }
    ++turn;
    lent.clear();
    lentConcealed = false;
    if (saved) {
        phase = Phase::restored;
        return;
    }
    phase = Phase::idle;
    xcb_set_selection_owner(c(), XCB_NONE, primary(), XCB_CURRENT_TIME);
    xcb_flush(c());
}

void X11PrimarySelection::State::serve(const xcb_selection_request_event_t& request) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    // Obsolete requestors name no property: the target is used.
    const xcb_atom_t property =
        request.property != XCB_ATOM_NONE ? request.property : xcb_atom_t(request.target);
    notify.property = XCB_ATOM_NONE;
    const bool serving = phase == Phase::lent || (phase == Phase::restored && saved);
    const QByteArray& text = phase == Phase::lent ? lent : saved.value_or(QByteArray());
    const bool concealed = phase == Phase::lent ? lentConcealed : savedConcealed;
    std::vector<std::pair<xcb_atom_t, QByteArray>> markers;
    if (concealed) {
        for (const auto& [format, data] : concealedMarkers()) {
            markers.emplace_back(connection->atom(format.toLatin1().constData()), data);
        }
    }
    const auto marker = std::find_if(markers.begin(), markers.end(), [&](const auto& known) {
        return known.first == request.target;
    });
    const xcb_atom_t utf8 = connection->atom("UTF8_STRING");
    const xcb_atom_t targets = connection->atom("TARGETS");
    const std::vector<xcb_atom_t> textTargets = {utf8, connection->atom("text/plain;charset=utf-8"),
                                                 connection->atom("TEXT"), XCB_ATOM_STRING,
                                                 connection->atom("text/plain")};
    bool tookText = false;
    if (serving && request.selection == primary()) {
        if (request.target == targets) {
            std::vector<xcb_atom_t> offered = textTargets;
            for (const auto& known : markers) {
                offered.push_back(known.first);
            }
            offered.push_back(targets);
            xcb_change_property(c(), XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, quint32(offered.size()), offered.data());
            notify.property = property;
        } else if (marker != markers.end()) {
            xcb_change_property(c(), XCB_PROP_MODE_REPLACE, request.requestor, property,
                                marker->first, 8, quint32(marker->second.size()),
                                marker->second.constData());
            notify.property = property;
        } else if (std::find(textTargets.begin(), textTargets.end(), request.target) !=
                   textTargets.end()) {
            // STRING and plain text/plain are Latin-1.
            const bool latin1 =
                request.target == XCB_ATOM_STRING || request.target == textTargets[4];
            const QByteArray bytes = latin1 ? QString::fromUtf8(text).toLatin1() : text;
            if (std::size_t(bytes.size()) <= largestTransfer()) {
                xcb_change_property(c(), XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    latin1 ? xcb_atom_t(XCB_ATOM_STRING) : utf8, 8,
                                    quint32(bytes.size()), bytes.constData());
                notify.property = property;
                tookText = true;
            }
        }
    }
    xcb_send_event(c(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(c());
    if (tookText && phase == Phase::lent &&
        connection->windowProcess(request.requestor) == std::optional<qint32>(reader)) {
        restore();
    }
}

void X11PrimarySelection::State::handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
    case XCB_SELECTION_REQUEST: {
        const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(event);
        if (request.owner == window) {
            serve(request);
        }
        break;
    }
    case XCB_SELECTION_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
        if (notify.requestor == window && phase == Phase::reading) {
            selectionRead(notify);
        }
        break;
    }
    case XCB_SELECTION_CLEAR: {
        const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
        // Giving the selection up after a lending is told too, and may come after the next
        // lending took it again: only a selection another program holds now is lost.
        if (clear.owner == window && clear.selection == primary() && !ownsSelection()) {
            // Another program has the selection now: the user selected something else.
            ++turn;
            phase = Phase::idle;
            lent.clear();
            lentConcealed = false;
            saved.reset();
            savedConcealed = false;
        }
        break;
    }
    default:
        break;
    }
}

X11PrimarySelection::X11PrimarySelection(std::shared_ptr<X11Connection> connection,
                                         std::shared_ptr<Scheduler> scheduler)
    : X11PrimarySelection(std::move(connection), std::move(scheduler), Limits{}) {}

X11PrimarySelection::X11PrimarySelection(std::shared_ptr<X11Connection> connection,
                                         std::shared_ptr<Scheduler> scheduler, Limits limits)
    : state_(std::make_shared<State>()) {
    state_->connection = std::move(connection);
    state_->scheduler = std::move(scheduler);
    state_->limits = limits;
}

X11PrimarySelection::~X11PrimarySelection() {
    if (state_->window != XCB_NONE) {
        state_->connection->removeListener(state_->listener);
        xcb_destroy_window(state_->c(), state_->window);
        xcb_flush(state_->c());
    }
}

void X11PrimarySelection::endLending() {
    state_->restore();
}

void X11PrimarySelection::lend(const QString& text, bool concealed, qint32 reader,
                               std::function<void(bool ready)> ready) {
    State& state = *state_;
    const QByteArray bytes = text.toUtf8();
    if (!state.connection || !state.makeWindow() ||
        std::size_t(bytes.size()) > state.largestTransfer()) {
        ready(false);
        return;
    }
    if (std::function<void(bool)> earlier = std::exchange(state.ready, nullptr)) {
        earlier(false);
    }
    state.lent = bytes;
    state.lentConcealed = concealed;
    state.reader = reader;
    state.ready = std::move(ready);
    // While this program still owns the selection, the user's text is the one it kept.
    if (state.phase == State::Phase::lent || state.phase == State::Phase::restored) {
        state.take();
    } else if (state.phase == State::Phase::idle) {
        state.readSelection();
    }
}

} // namespace vellomira
