#include "Host/Linux/X11EventTaps.h"

#include "Host/Clock.h"
#include "Host/Linux/KeyCodeTable.h"
#include "Host/Linux/PostedEventLedger.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace vellomira {

namespace {

constexpr quint8 rightButton = 3;

// Two presses this close in time and place make a double click.
constexpr double clickInterval = 0.5;
constexpr double clickDistance = 4.0;

bool wants(std::uint64_t mask, InputEventType type) {
    const auto bit = static_cast<std::uint32_t>(type);
    return bit < 64 && (mask & (std::uint64_t{1} << bit)) != 0;
}

bool isRightButtonType(InputEventType type) {
    return type == InputEventType::rightMouseDown || type == InputEventType::rightMouseUp ||
           type == InputEventType::rightMouseDragged;
}

// Following the program's one key mapping: ⌘ on Ctrl, ⌃ on Super, ⌥ on Alt, ⇧ on Shift.
std::uint64_t flagsOf(quint16 state) {
    std::uint64_t flags = 0;
    if ((state & XCB_MOD_MASK_SHIFT) != 0) {
        flags |= InputEventFlags::shift;
    }
    if ((state & XCB_MOD_MASK_LOCK) != 0) {
        flags |= InputEventFlags::alphaShift;
    }
    if ((state & XCB_MOD_MASK_CONTROL) != 0) {
        flags |= InputEventFlags::command;
    }
    if ((state & XCB_MOD_MASK_1) != 0) {
        flags |= InputEventFlags::alternate;
    }
    if ((state & XCB_MOD_MASK_4) != 0) {
        flags |= InputEventFlags::control;
    }
    return flags;
}

} // namespace

struct X11EventTaps::State : std::enable_shared_from_this<State> {
    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<PostedEventLedger> ledger;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    int listener = 0;
    quint8 xinputOpcode = 0;
    bool rawSelected = false;

    // Oldest first; the newest decides first, as a tap inserted at the head of the chain.
    std::vector<X11Tap*> taps;
    bool grabbed = false;
    // The tap whose callback decides on a frozen press now, and whether it asked to hold it.
    X11Tap* deciding = nullptr;
    bool holdAsked = false;
    X11Tap* holder = nullptr;
    quint64 holds = 0;

    // Markers claimed for raw right presses and releases, for the grab's delivery of the same
    // events: the raw event comes first, and one posted event must not be claimed twice.
    std::vector<std::int64_t> rawPressMarkers;
    std::vector<std::int64_t> rawReleaseMarkers;
    // Buttons down as the raw events tell, bit n for button n.
    quint32 rawButtons = 0;
    // The display's time, unwrapped, and its offset from Clock::uptime().
    bool timeKnown = false;
    bool offsetKnown = false;
    quint32 lastServerTime = 0;
    qint64 serverTime = 0;
    double offset = 0.0;
    // Raw motions are many; one pointer query serves all that came in one turn.
    bool motionPending = false;
    bool motionPosted = false;
    double motionTime = 0.0;
    InputLocation pointer;
    // The last right press, to count clicks.
    double lastPressTime = -std::numeric_limits<double>::infinity();
    InputLocation lastPressAt;
    std::int64_t clicks = 0;

    bool contains(X11Tap* tap) const {
        return std::find(taps.begin(), taps.end(), tap) != taps.end();
    }
    double uptimeOf(quint32 time);
    std::optional<InputLocation> queryPointer();
    void flushMotion();
    void allow(quint8 mode);
    void updateGrab();
    bool grabRightButton(bool grab);
    // Shows the event to the taps that see it; for a press of the grab, answers whether it
    // passes (and whether its swallower asked to hold it).
    bool deliver(const InputEvent& event, bool fromGrab, X11Tap** swallower = nullptr);
    // The taps that see an event: those of the grab's events are the active ones, raw
    // right-button events go only to listen-only ones, since active ones have them from the
    // grab; newest first, active before listen-only.
    std::vector<X11Tap*> chainFor(InputEventType type, bool fromGrab) const;
    bool isShown(InputEventType type, bool fromGrab) const;
    void handle(const xcb_generic_event_t& event);
    void handleGrabbed(const xcb_generic_event_t& event);
    void handleRaw(const xcb_generic_event_t& event);
    void replay();
    void watchHold();
};

class X11EventTaps::X11Tap final : public EventTaps::Tap {
public:
    X11Tap(std::shared_ptr<State> state, Option option, std::uint64_t mask, Callback callback)
        : state_(std::move(state)), option_(option), mask_(mask), callback_(std::move(callback)) {
        state_->taps.push_back(this);
    }
    ~X11Tap() override {
        if (state_->holder == this) {
            state_->replay();
        }
        std::erase(state_->taps, this);
        state_->updateGrab();
    }

    void setEnabled(bool enabled) override {
        enabled_ = enabled;
        if (!enabled && state_->holder == this) {
            state_->replay();
        }
        state_->updateGrab();
    }
    bool isEnabled() const override { return enabled_; }
    bool canHold() const override {
        return option_ == Option::active && wants(mask_, InputEventType::rightMouseDown);
    }
    void holdPress() override {
        if (state_->deciding == this) {
            state_->holdAsked = true;
        }
    }
    bool isHolding() const override { return state_->holder == this; }
    bool replayHeld() override {
        if (state_->holder != this) {
            return false;
        }
        state_->replay();
        return true;
    }
    void dropHeld() override {
        if (state_->holder == this) {
            state_->holder = nullptr;
            state_->allow(XCB_ALLOW_ASYNC_POINTER);
        }
    }

    Option option() const { return option_; }
    std::uint64_t mask() const { return mask_; }
    // A copy: the callback may destroy this very tap.
    Callback callback() const { return callback_; }

private:
    std::shared_ptr<State> state_;
    Option option_;
    std::uint64_t mask_;
    Callback callback_;
    bool enabled_ = false;
};

double X11EventTaps::State::uptimeOf(quint32 time) {
    // The display's clock counts milliseconds in 32 bits and wraps; differences between
    // events are small, so each step is taken as a signed difference.
    if (!timeKnown) {
        serverTime = time;
        timeKnown = true;
    } else {
        serverTime += static_cast<qint32>(time - lastServerTime);
    }
    lastServerTime = time;
    const double seconds = static_cast<double>(serverTime) / 1000.0;
    // An event reaches the program after it happened: the smallest difference seen is the
    // closest to the true offset, and keeping it never reorders events.
    const double now = clock->uptime();
    offset = offsetKnown ? std::min(offset, now - seconds) : now - seconds;
    offsetKnown = true;
    return seconds + offset;
}

std::optional<InputLocation> X11EventTaps::State::queryPointer() {
    xcb_connection_t* c = connection->connection();
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection->root()), nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    pointer = connection->toDesktop(reply->root_x, reply->root_y);
    std::free(reply);
    return pointer;
}

void X11EventTaps::State::flushMotion() {
    if (!motionPending) {
        return;
    }
    motionPending = false;
    InputEvent event;
    if ((rawButtons & (1u << 1)) != 0) {
        event.type = InputEventType::leftMouseDragged;
    } else if ((rawButtons & (1u << rightButton)) != 0) {
        event.type = InputEventType::rightMouseDragged;
    } else if (rawButtons != 0) {
        event.type = InputEventType::otherMouseDragged;
    } else {
        event.type = InputEventType::mouseMoved;
    }
    // Nobody is told, so the display is not asked where the pointer is.
    if (!isShown(event.type, false)) {
        return;
    }
    event.location = queryPointer().value_or(pointer);
    event.timestamp = motionTime;
    deliver(event, false);
}

void X11EventTaps::State::allow(quint8 mode) {
    xcb_allow_events(connection->connection(), mode, XCB_CURRENT_TIME);
    xcb_flush(connection->connection());
}

void X11EventTaps::State::replay() {
    holder = nullptr;
    allow(XCB_ALLOW_REPLAY_POINTER);
}

bool X11EventTaps::State::grabRightButton(bool grab) {
    xcb_connection_t* c = connection->connection();
    if (!grab) {
        xcb_ungrab_button(c, rightButton, connection->root(), XCB_MOD_MASK_ANY);
        xcb_flush(c);
        return true;
    }
    const quint16 events =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_button_checked(c, 0, connection->root(), events, XCB_GRAB_MODE_SYNC,
                                   XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, rightButton,
                                   XCB_MOD_MASK_ANY));
    std::free(error);
    return error == nullptr;
}

void X11EventTaps::State::updateGrab() {
    const bool wanted = std::any_of(taps.begin(), taps.end(), [](X11Tap* tap) {
        return tap->option() == Option::active && tap->isEnabled() && tap->canHold();
    });
    if (wanted != grabbed) {
        grabbed = wanted && grabRightButton(true);
        if (!wanted) {
            grabRightButton(false);
        }
    }
}

std::vector<X11EventTaps::X11Tap*> X11EventTaps::State::chainFor(InputEventType type,
                                                                 bool fromGrab) const {
    std::vector<X11Tap*> chain;
    for (const Option option : {Option::active, Option::listenOnly}) {
        for (auto it = taps.rbegin(); it != taps.rend(); ++it) {
            X11Tap* tap = *it;
            if (tap->option() != option) {
                continue;
            }
            if (fromGrab ? option != Option::active
                         : (option == Option::active && isRightButtonType(type))) {
                continue;
            }
            chain.push_back(tap);
        }
    }
    return chain;
}

bool X11EventTaps::State::isShown(InputEventType type, bool fromGrab) const {
    const std::vector<X11Tap*> chain = chainFor(type, fromGrab);
    return std::any_of(chain.begin(), chain.end(),
                       [&](X11Tap* tap) { return tap->isEnabled() && wants(tap->mask(), type); });
}

bool X11EventTaps::State::deliver(const InputEvent& event, bool fromGrab, X11Tap** swallower) {
    // Taken once; a callback may add or remove taps, so each is checked again before it is
    // called.
    const std::vector<X11Tap*> chain = chainFor(event.type, fromGrab);
    for (X11Tap* tap : chain) {
        if (!contains(tap) || !tap->isEnabled() || !wants(tap->mask(), event.type)) {
            continue;
        }
        const bool press = fromGrab && event.type == InputEventType::rightMouseDown;
        X11Tap* const outer = std::exchange(deciding, press ? tap : nullptr);
        holdAsked = false;
        const bool passes = tap->callback()(event);
        deciding = outer;
        if (!passes && fromGrab) {
            if (swallower != nullptr) {
                *swallower = contains(tap) ? tap : nullptr;
            }
            return false;
        }
    }
    return true;
}

void X11EventTaps::State::watchHold() {
    const quint64 hold = ++holds;
    const std::weak_ptr<State> weak = weak_from_this();
    scheduler->schedule(holdLimit, [weak, hold] {
        const std::shared_ptr<State> self = weak.lock();
        if (!self || self->holder == nullptr || self->holds != hold) {
            return;
        }
        // The owner never decided: the click goes on, and the tap is switched off and told,
        // as a slow tap is.
        X11Tap* tap = self->holder;
        self->replay();
        tap->setEnabled(false);
        InputEvent notice;
        notice.type = InputEventType::tapDisabledByTimeout;
        tap->callback()(notice);
    });
}

void X11EventTaps::State::handleGrabbed(const xcb_generic_event_t& generic) {
    const quint8 type = generic.response_type & 0x7f;
    InputEvent event;
    xcb_timestamp_t time = 0;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto& button = reinterpret_cast<const xcb_button_press_event_t&>(generic);
        if (button.detail != rightButton || button.event != connection->root()) {
            return;
        }
        event.type = type == XCB_BUTTON_PRESS ? InputEventType::rightMouseDown
                                              : InputEventType::rightMouseUp;
        event.location = connection->toDesktop(button.root_x, button.root_y);
        event.flags = flagsOf(button.state);
        time = button.time;
    } else {
        const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(generic);
        if ((motion.state & XCB_BUTTON_MASK_3) == 0 || motion.event != connection->root()) {
            return;
        }
        event.type = InputEventType::rightMouseDragged;
        event.location = connection->toDesktop(motion.root_x, motion.root_y);
        event.flags = flagsOf(motion.state);
        time = motion.time;
    }
    // What moved before the press is told before it.
    flushMotion();
    event.timestamp = uptimeOf(time);
    event.pressure = event.type == InputEventType::rightMouseUp ? 0.0 : 1.0;
    if (event.type == InputEventType::rightMouseDown) {
        const bool repeated = event.timestamp - lastPressTime <= clickInterval &&
                              std::abs(event.location.x - lastPressAt.x) <= clickDistance &&
                              std::abs(event.location.y - lastPressAt.y) <= clickDistance;
        clicks = repeated ? clicks + 1 : 1;
        lastPressTime = event.timestamp;
        lastPressAt = event.location;
    }
    event.clickState = clicks;
    std::vector<std::int64_t>& raw =
        event.type == InputEventType::rightMouseUp ? rawReleaseMarkers : rawPressMarkers;
    if (event.type != InputEventType::rightMouseDragged && !raw.empty()) {
        event.marker = raw.front();
        raw.erase(raw.begin());
    } else if (ledger) {
        event.marker = ledger->claim(event);
    }
    if (event.type == InputEventType::rightMouseDown) {
        // The release of a gesture handed on with its press went to the window, not here.
        rawReleaseMarkers.clear();
    }
    if (event.type != InputEventType::rightMouseDown) {
        // Events of a gesture the taps took over; the grab ends with the release.
        deliver(event, true);
        return;
    }
    X11Tap* swallower = nullptr;
    const bool passes = deliver(event, true, &swallower);
    if (passes) {
        allow(XCB_ALLOW_REPLAY_POINTER);
    } else if (swallower != nullptr && std::exchange(holdAsked, false) && swallower->isEnabled()) {
        holder = swallower;
        watchHold();
    } else {
        allow(XCB_ALLOW_ASYNC_POINTER);
    }
}

void X11EventTaps::State::handleRaw(const xcb_generic_event_t& generic) {
    const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(generic);
    if (ge.extension != xinputOpcode) {
        return;
    }
    const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(generic);
    const double timestamp = uptimeOf(raw.time);
    if (ge.event_type == XCB_INPUT_RAW_MOTION) {
        motionTime = timestamp;
        if (!motionPending) {
            motionPending = true;
        }
        if (!motionPosted) {
            motionPosted = true;
            const std::weak_ptr<State> weak = weak_from_this();
            scheduler->post([weak] {
                if (const std::shared_ptr<State> self = weak.lock()) {
                    self->motionPosted = false;
                    self->flushMotion();
                    // The pointer query may have read events the socket will not announce.
                    self->connection->dispatchEvents();
                }
            });
        }
        return;
    }
    flushMotion();
    InputEvent event;
    event.timestamp = timestamp;
    event.location = pointer;
    const quint32 detail = raw.detail;
    switch (ge.event_type) {
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
        event.type = ge.event_type == XCB_INPUT_RAW_KEY_PRESS ? InputEventType::keyDown
                                                              : InputEventType::keyUp;
        const std::optional<quint16> key =
            detail <= 0xff ? KeyCodeTable::macKeyCode(static_cast<quint8>(detail)) : std::nullopt;
        if (!key) {
            return;
        }
        event.keyCode = *key;
        break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
        const bool pressed = ge.event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        // Buttons 4 to 7 are the wheel's steps: one scroll event per step.
        if (detail >= 4 && detail <= 7) {
            if (!pressed) {
                return;
            }
            event.type = InputEventType::scrollWheel;
            break;
        }
        if (detail < 32) {
            rawButtons = pressed ? rawButtons | (1u << detail) : rawButtons & ~(1u << detail);
        }
        if (detail == 1) {
            event.type = pressed ? InputEventType::leftMouseDown : InputEventType::leftMouseUp;
        } else if (detail == rightButton) {
            event.type = pressed ? InputEventType::rightMouseDown : InputEventType::rightMouseUp;
        } else {
            event.type = pressed ? InputEventType::otherMouseDown : InputEventType::otherMouseUp;
        }
        break;
    }
    default:
        return;
    }
    // The pointer's place costs a round trip to the display, which a right press the grab
    // holds would wait for: asked only when some tap is shown the event.
    if (event.type != InputEventType::keyDown && event.type != InputEventType::keyUp &&
        isShown(event.type, false)) {
        event.location = queryPointer().value_or(pointer);
    }
    if (ledger) {
        event.marker = ledger->claim(event);
    }
    if (grabbed && event.type == InputEventType::rightMouseDown) {
        rawPressMarkers.push_back(event.marker);
    } else if (grabbed && event.type == InputEventType::rightMouseUp) {
        rawReleaseMarkers.push_back(event.marker);
    }
    deliver(event, false);
}

void X11EventTaps::State::handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
        handleGrabbed(event);
        break;
    case XCB_GE_GENERIC:
        handleRaw(event);
        break;
    default:
        break;
    }
}

X11EventTaps::X11EventTaps(std::shared_ptr<X11Connection> connection,
                           std::shared_ptr<PostedEventLedger> ledger, std::shared_ptr<Clock> clock,
                           std::shared_ptr<Scheduler> scheduler)
    : state_(std::make_shared<State>()) {
    state_->connection = std::move(connection);
    state_->ledger = std::move(ledger);
    state_->clock = std::move(clock);
    state_->scheduler = std::move(scheduler);
    if (!state_->connection) {
        return;
    }
    xcb_connection_t* c = state_->connection->connection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (extension == nullptr || extension->present == 0) {
        return;
    }
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    // Raw events reach a client that does not grab from XInput 2.1 on.
    const bool usable =
        version != nullptr && (version->major_version > 2 ||
                               (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!usable) {
        return;
    }
    state_->xinputOpcode = extension->major_opcode;
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                    XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_input_xi_select_events_checked(c, state_->connection->root(), 1, &selection.head));
    std::free(error);
    state_->rawSelected = error == nullptr;
    if (!state_->rawSelected) {
        return;
    }
    const std::weak_ptr<State> weak = state_;
    state_->listener = state_->connection->addListener([weak](const xcb_generic_event_t& event) {
        if (const std::shared_ptr<State> state = weak.lock()) {
            state->handle(event);
        }
    });
}

X11EventTaps::~X11EventTaps() {
    if (state_->listener != 0) {
        state_->connection->removeListener(state_->listener);
    }
    if (state_->grabbed) {
        state_->grabRightButton(false);
    }
}

std::unique_ptr<EventTaps::Tap> X11EventTaps::create(Option option, std::uint64_t eventMask,
                                                     Callback callback) {
    if (!state_->rawSelected) {
        return nullptr;
    }
    const bool grabs = option == Option::active && wants(eventMask, InputEventType::rightMouseDown);
    // Another program that grabs the right button on the root window would take every press
    // before this one could decide on it.
    if (grabs && !state_->grabbed) {
        if (!state_->grabRightButton(true)) {
            return nullptr;
        }
        state_->grabRightButton(false);
    }
    return std::make_unique<X11Tap>(state_, option, eventMask, std::move(callback));
}

std::optional<InputLocation> X11EventTaps::pointerLocation() const {
    if (!state_->connection) {
        return std::nullopt;
    }
    return state_->queryPointer();
}

} // namespace vellomira
