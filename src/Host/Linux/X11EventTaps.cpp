#include "Host/Linux/X11EventTaps.h"

#include "Host/Clock.h"
#include "Host/Linux/KeyCodeTable.h"
#include "Host/Linux/PostedEventLedger.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Scheduler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

constexpr std::uint64_t rightButtonMask =
    EventTaps::maskOf({InputEventType::rightMouseDown, InputEventType::rightMouseUp,
                       InputEventType::rightMouseDragged});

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

// What the taps' thread hands to the main thread, in the order the display sent it.
struct X11EventTaps::Delivery {
    enum class Kind {
        event,
        // The press held frozen was replayed at the hold limit before anyone let it go.
        pressTimedOut,
    };
    Kind kind = Kind::event;
    InputEvent event;
    // Sent to the root window by the grab (the active taps' own), not a raw event.
    bool fromGrab = false;
    // A raw event of a gesture the hold limit handed to its window: the active taps see it
    // too, as they see what they cannot hold back, so that whoever waits for its release is
    // told.
    bool alsoActive = false;
    // The grabbed press this is, or was about.
    quint64 press = 0;
};

struct X11EventTaps::State : std::enable_shared_from_this<State> {
    // Main thread.
    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<PostedEventLedger> ledger;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    // Oldest first; the newest decides first, as a tap inserted at the head of the chain.
    std::vector<X11Tap*> taps;
    bool grabbed = false;
    // The tap whose callback decides on a frozen press now, and whether it asked to hold it.
    X11Tap* deciding = nullptr;
    bool holdAsked = false;
    X11Tap* holder = nullptr;

    // The taps' own connection and thread; `own` is set once the thread can run.
    std::shared_ptr<X11Connection> own;
    quint8 xinputOpcode = 0;
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> stopping = false;

    // Shared by both threads, under `mutex`.
    std::mutex mutex;
    std::deque<Delivery> outbox;
    bool drainPosted = false;
    // The grabbed press the display holds frozen, if any, and who may still let it go.
    enum class PressPhase {
        none,
        // Not decided yet, or held by a tap.
        waiting,
        // Let go by the main thread.
        settled,
        // Let go by the taps' thread at the hold limit.
        timedOut,
    };
    quint64 pressSerial = 0;
    PressPhase pressPhase = PressPhase::none;
    double pressDeadline = 0.0;
    // The types some enabled tap is shown from raw events, and whether the right button is
    // grabbed: what the taps' thread needs of the main thread's taps.
    std::atomic<std::uint64_t> rawInterest = 0;
    std::atomic<bool> grabActive = false;

    // The taps' thread only.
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
    double motionTime = 0.0;
    InputLocation pointer;
    // The right press the hold limit replayed is still down: the rest of its gesture goes to
    // the window, and only raw events tell of it.
    bool replayedGesture = false;
    // The last right press, to count clicks.
    double lastPressTime = -std::numeric_limits<double>::infinity();
    InputLocation lastPressAt;
    std::int64_t clicks = 0;
    std::vector<Delivery> batch;

    ~State();

    bool contains(X11Tap* tap) const {
        return std::find(taps.begin(), taps.end(), tap) != taps.end();
    }
    // Main thread.
    void tapsChanged();
    void updateGrab();
    bool grabRightButton(bool grab);
    // Lets the frozen press go with `mode`, unless the taps' thread already did; false then.
    bool settlePress(quint8 mode);
    // Shows the event to the taps that see it; for a press of the grab, answers whether it
    // passes (and whether its swallower asked to hold it).
    bool deliver(const InputEvent& event, bool fromGrab, X11Tap** swallower = nullptr);
    // The taps that see an event: those of the grab's events are the active ones, raw
    // right-button events go only to listen-only ones, since active ones have them from the
    // grab; newest first, active before listen-only.
    std::vector<X11Tap*> chainFor(InputEventType type, bool fromGrab) const;
    bool isShown(InputEventType type, bool fromGrab) const;
    void drainOutbox();
    void decidePress(const Delivery& delivery);
    void pressTimedOut();

    // The taps' thread.
    void run();
    void wake() const;
    void allow(quint8 mode);
    double uptimeOf(quint32 time);
    std::optional<InputLocation> queryPointer(X11Connection& on);
    void flushMotion();
    void handle(const xcb_generic_event_t& event);
    void handleGrabbed(const xcb_generic_event_t& event);
    void noteGrabbedButtons(quint8 type, quint8 detail, quint16 state);
    void handleRaw(const xcb_generic_event_t& event);
    void checkHoldLimit();
    void send();
};

class X11EventTaps::X11Tap final : public EventTaps::Tap {
public:
    X11Tap(std::shared_ptr<State> state, Option option, std::uint64_t mask, Callback callback)
        : state_(std::move(state)), option_(option), mask_(mask), callback_(std::move(callback)) {
        state_->taps.push_back(this);
    }
    ~X11Tap() override {
        if (state_->holder == this) {
            state_->holder = nullptr;
            state_->settlePress(XCB_ALLOW_REPLAY_POINTER);
        }
        std::erase(state_->taps, this);
        state_->tapsChanged();
    }

    void setEnabled(bool enabled) override {
        enabled_ = enabled;
        if (!enabled && state_->holder == this) {
            state_->holder = nullptr;
            state_->settlePress(XCB_ALLOW_REPLAY_POINTER);
        }
        state_->tapsChanged();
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
        state_->holder = nullptr;
        // A press the hold limit already let go has gone on to the window as well.
        state_->settlePress(XCB_ALLOW_REPLAY_POINTER);
        return true;
    }
    void dropHeld() override {
        if (state_->holder == this) {
            state_->holder = nullptr;
            state_->settlePress(XCB_ALLOW_ASYNC_POINTER);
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

X11EventTaps::State::~State() {
    if (thread.joinable()) {
        stopping = true;
        wake();
        thread.join();
    }
    if (grabbed) {
        grabRightButton(false);
    }
    if (wakeFd >= 0) {
        ::close(wakeFd);
    }
}

// The main thread ------------------------------------------------------------------------------

void X11EventTaps::State::tapsChanged() {
    std::uint64_t interest = 0;
    for (X11Tap* tap : taps) {
        if (tap->isEnabled()) {
            interest |=
                tap->option() == Option::listenOnly ? tap->mask() : tap->mask() & ~rightButtonMask;
        }
    }
    rawInterest = interest;
    updateGrab();
}

bool X11EventTaps::State::grabRightButton(bool grab) {
    xcb_connection_t* c = own->connection();
    if (!grab) {
        xcb_ungrab_button(c, rightButton, own->root(), XCB_MOD_MASK_ANY);
        xcb_flush(c);
        grabActive = false;
        wake();
        return true;
    }
    const quint16 events =
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION;
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_grab_button_checked(c, 0, own->root(), events, XCB_GRAB_MODE_SYNC,
                                                     XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                     rightButton, XCB_MOD_MASK_ANY));
    std::free(error);
    // Waiting for the answer may have read events the thread's wait will not be told of.
    wake();
    grabActive = error == nullptr;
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

bool X11EventTaps::State::settlePress(quint8 mode) {
    std::lock_guard lock(mutex);
    if (pressPhase != PressPhase::waiting) {
        return false;
    }
    pressPhase = PressPhase::settled;
    allow(mode);
    return true;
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

void X11EventTaps::State::drainOutbox() {
    for (;;) {
        Delivery delivery;
        {
            std::lock_guard lock(mutex);
            if (outbox.empty()) {
                drainPosted = false;
                return;
            }
            delivery = std::move(outbox.front());
            outbox.pop_front();
        }
        if (delivery.kind == Delivery::Kind::pressTimedOut) {
            pressTimedOut();
        } else if (delivery.fromGrab && delivery.event.type == InputEventType::rightMouseDown) {
            decidePress(delivery);
        } else if (delivery.alsoActive) {
            // Gone to the window already: what the active taps answer changes nothing.
            deliver(delivery.event, true);
            deliver(delivery.event, false);
        } else {
            // Events of a gesture the taps took over (the grab ends with the release), or raw.
            deliver(delivery.event, delivery.fromGrab);
        }
    }
}

void X11EventTaps::State::decidePress(const Delivery& delivery) {
    {
        std::lock_guard lock(mutex);
        // Gone on to the window at the hold limit before the main thread came to it: what
        // follows in the outbox tells the taps.
        if (pressSerial != delivery.press || pressPhase != PressPhase::waiting) {
            return;
        }
    }
    X11Tap* swallower = nullptr;
    const bool passes = deliver(delivery.event, true, &swallower);
    if (passes) {
        settlePress(XCB_ALLOW_REPLAY_POINTER);
    } else if (swallower != nullptr && std::exchange(holdAsked, false) && swallower->isEnabled()) {
        std::lock_guard lock(mutex);
        // Held only while the limit has not let it go meanwhile.
        if (pressSerial == delivery.press && pressPhase == PressPhase::waiting) {
            holder = swallower;
        }
    } else {
        settlePress(XCB_ALLOW_ASYNC_POINTER);
    }
}

void X11EventTaps::State::pressTimedOut() {
    // The taps that held the press, or would have decided on it: none answered in time.
    std::vector<X11Tap*> late;
    if (holder != nullptr) {
        late.push_back(std::exchange(holder, nullptr));
    } else {
        for (X11Tap* tap : chainFor(InputEventType::rightMouseDown, true)) {
            if (tap->isEnabled() && wants(tap->mask(), InputEventType::rightMouseDown)) {
                late.push_back(tap);
            }
        }
    }
    for (X11Tap* tap : late) {
        if (!contains(tap) || !tap->isEnabled()) {
            continue;
        }
        tap->setEnabled(false);
        InputEvent notice;
        notice.type = InputEventType::tapDisabledByTimeout;
        tap->callback()(notice);
    }
}

// The taps' thread ----------------------------------------------------------------------------

void X11EventTaps::State::wake() const {
    if (wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
}

void X11EventTaps::State::allow(quint8 mode) {
    xcb_allow_events(own->connection(), mode, XCB_CURRENT_TIME);
    xcb_flush(own->connection());
    // Writing reads too: what the display sent meanwhile may wait in the library's queue.
    wake();
}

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

std::optional<InputLocation> X11EventTaps::State::queryPointer(X11Connection& on) {
    xcb_connection_t* c = on.connection();
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(c, xcb_query_pointer(c, on.root()), nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const InputLocation location = on.toDesktop(reply->root_x, reply->root_y);
    std::free(reply);
    return location;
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
    const bool alsoActive = replayedGesture && event.type == InputEventType::rightMouseDragged;
    // Nobody is told, so the display is not asked where the pointer is.
    if (!alsoActive && !wants(rawInterest, event.type)) {
        return;
    }
    pointer = queryPointer(*own).value_or(pointer);
    event.location = pointer;
    event.timestamp = motionTime;
    batch.push_back({Delivery::Kind::event, event, false, alsoActive, 0});
}

void X11EventTaps::State::handleGrabbed(const xcb_generic_event_t& generic) {
    const quint8 type = generic.response_type & 0x7f;
    InputEvent event;
    xcb_timestamp_t time = 0;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto& button = reinterpret_cast<const xcb_button_press_event_t&>(generic);
        if (button.event != own->root()) {
            return;
        }
        noteGrabbedButtons(type, button.detail, button.state);
        if (button.detail != rightButton) {
            return;
        }
        event.type = type == XCB_BUTTON_PRESS ? InputEventType::rightMouseDown
                                              : InputEventType::rightMouseUp;
        event.location = own->toDesktop(button.root_x, button.root_y);
        event.flags = flagsOf(button.state);
        time = button.time;
    } else {
        const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(generic);
        if (motion.event != own->root()) {
            return;
        }
        noteGrabbedButtons(type, 0, motion.state);
        if ((motion.state & XCB_BUTTON_MASK_3) == 0) {
            return;
        }
        event.type = InputEventType::rightMouseDragged;
        event.location = own->toDesktop(motion.root_x, motion.root_y);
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
    Delivery delivery{Delivery::Kind::event, event, true, false, 0};
    if (event.type == InputEventType::rightMouseDown) {
        // The release of a gesture handed on with its press went to the window, not here.
        rawReleaseMarkers.clear();
        std::lock_guard lock(mutex);
        delivery.press = ++pressSerial;
        pressPhase = PressPhase::waiting;
        // Counted from when the press reached the program, whatever the main thread does.
        pressDeadline = clock->uptime() + holdLimit;
    }
    batch.push_back(delivery);
}

void X11EventTaps::State::noteGrabbedButtons(quint8 type, quint8 detail, quint16 state) {
    // While this connection's grab is active the display sends it no raw events: from XInput
    // 2.1 on, the grabbing client has them only through its grab, and a core grab carries none.
    // What the buttons did meanwhile (the release of a gesture swallowed up to its end among
    // it) is told by the grab's events alone, whose state holds the buttons down before each.
    // Without it the right button would stay down for the raw events after such a gesture,
    // and every motion after it would be told as a right drag, which no listener of moves sees.
    flushMotion();
    constexpr std::array<std::pair<quint32, quint16>, 3> buttons = {
        {{1, XCB_BUTTON_MASK_1}, {2, XCB_BUTTON_MASK_2}, {rightButton, XCB_BUTTON_MASK_3}}};
    for (const auto& [button, mask] : buttons) {
        const bool down = detail == button ? type == XCB_BUTTON_PRESS : (state & mask) != 0;
        rawButtons = down ? rawButtons | (1u << button) : rawButtons & ~(1u << button);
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
        motionPending = true;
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
    const bool alsoActive = replayedGesture && event.type == InputEventType::rightMouseUp;
    if (alsoActive) {
        replayedGesture = false;
    }
    // The pointer's place costs a round trip to the display: asked only when some tap is shown
    // the event.
    if (event.type != InputEventType::keyDown && event.type != InputEventType::keyUp &&
        (alsoActive || wants(rawInterest, event.type))) {
        pointer = queryPointer(*own).value_or(pointer);
        event.location = pointer;
    }
    if (ledger) {
        event.marker = ledger->claim(event);
    }
    if (grabActive && event.type == InputEventType::rightMouseDown) {
        rawPressMarkers.push_back(event.marker);
    } else if (grabActive && event.type == InputEventType::rightMouseUp) {
        rawReleaseMarkers.push_back(event.marker);
    }
    batch.push_back({Delivery::Kind::event, event, false, alsoActive, 0});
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

void X11EventTaps::State::checkHoldLimit() {
    std::lock_guard lock(mutex);
    if (pressPhase != PressPhase::waiting || clock->uptime() < pressDeadline) {
        return;
    }
    // Nobody let the press go in time: it goes on to the window, and the pointer is free.
    pressPhase = PressPhase::timedOut;
    allow(XCB_ALLOW_REPLAY_POINTER);
    replayedGesture = (rawButtons & (1u << rightButton)) != 0;
    batch.push_back({Delivery::Kind::pressTimedOut, {}, true, false, pressSerial});
}

void X11EventTaps::State::send() {
    if (batch.empty()) {
        return;
    }
    bool post = false;
    {
        std::lock_guard lock(mutex);
        for (Delivery& delivery : batch) {
            outbox.push_back(std::move(delivery));
        }
        post = !std::exchange(drainPosted, true);
    }
    batch.clear();
    if (post) {
        const std::weak_ptr<State> weak = weak_from_this();
        scheduler->post([weak] {
            if (const std::shared_ptr<State> self = weak.lock()) {
                self->drainOutbox();
            }
        });
    }
}

void X11EventTaps::State::run() {
    xcb_connection_t* c = own->connection();
    while (!stopping && xcb_connection_has_error(c) == 0) {
        int timeout = -1;
        {
            std::lock_guard lock(mutex);
            if (pressPhase == PressPhase::waiting) {
                timeout = std::max(
                    0, static_cast<int>(std::ceil((pressDeadline - clock->uptime()) * 1000.0)));
            }
        }
        pollfd watched[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(watched, 2, timeout) < 0 && errno != EINTR) {
            break;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
        }
        for (;;) {
            xcb_generic_event_t* event = xcb_poll_for_event(c);
            if (event == nullptr) {
                // Telling what moved may ask the display where the pointer is, and what it sent
                // meanwhile waits in the library's queue: the socket will not announce it again.
                flushMotion();
                event = xcb_poll_for_queued_event(c);
                if (event == nullptr) {
                    break;
                }
            }
            handle(*event);
            std::free(event);
        }
        checkHoldLimit();
        send();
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
    std::shared_ptr<X11Connection> own = X11Connection::open(X11Connection::Events::ownThread);
    if (!own) {
        return;
    }
    xcb_connection_t* c = own->connection();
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
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                    XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_input_xi_select_events_checked(c, own->root(), 1, &selection.head));
    std::free(error);
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (error != nullptr || wakeFd < 0) {
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
        return;
    }
    state_->xinputOpcode = extension->major_opcode;
    state_->wakeFd = wakeFd;
    state_->own = std::move(own);
    State* state = state_.get();
    state_->thread = std::thread([state] { state->run(); });
}

X11EventTaps::~X11EventTaps() = default;

std::unique_ptr<EventTaps::Tap> X11EventTaps::create(Option option, std::uint64_t eventMask,
                                                     Callback callback) {
    if (!state_->own) {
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
    return state_->queryPointer(*state_->connection);
}

} // namespace vellomira
