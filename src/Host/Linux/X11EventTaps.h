#pragma once

#include "Host/EventTaps.h"

#include <memory>

namespace vellomira {

class Clock;
class PostedEventLedger;
class Scheduler;
class X11Connection;

// Event taps on an X11 display.
//
// An active tap that wants right-button events holds a passive grab of the right button on the
// root window in synchronous mode: the display freezes the pointer at each right press and
// waits for the program. A press the taps let pass is replayed to the window under the pointer
// (AllowEvents ReplayPointer), exactly once; a press a callback holds stays frozen until the
// owner replays or drops it; a press swallowed without holding, or a dropped one, lets the
// pointer go on while the grab lasts, so the rest of the gesture comes to the tap up to the
// release.
//
// Everything else (keys, motion, the other buttons, the wheel, and right-button events for
// listen-only taps) is seen through XInput2 raw events, which the display sends whatever other
// programs' grabs; those events cannot be swallowed. While the taps' own grab is active the
// display sends them none, and the buttons are followed through the grab's events instead.
//
// The grab and the raw events live on a connection of their own, read by a thread of their own
// that hands each event to the main thread, where the callbacks run, in the order the display
// sent them. The pointer is never frozen longer than `holdLimit` after a press, whatever the
// main thread does: at the limit that thread replays the press itself, and once the main thread
// comes round, the taps that held it, or would have decided on it, are disabled and told so, as
// a system disables a tap that answers too slowly. The rest of that gesture, which goes to the
// window, reaches the active taps as events they cannot hold back, up to its release.
//
// X11 events carry no user data: the program's own posted events are recognised through the
// posted-event ledger. Event times are the display's milliseconds (which wrap), brought onto
// Clock::uptime() so that they compare with every other time of the program.
class X11EventTaps final : public EventTaps {
public:
    static constexpr double holdLimit = 1.0;

    // `connection` is the main thread's, for the pointer's place; the taps open their own.
    // `clock` is read on the taps' thread too.
    X11EventTaps(std::shared_ptr<X11Connection> connection,
                 std::shared_ptr<PostedEventLedger> ledger, std::shared_ptr<Clock> clock,
                 std::shared_ptr<Scheduler> scheduler);
    ~X11EventTaps() override;

    // Nothing without a display, without XInput 2.2, or when another program holds the
    // right button's grab on the root window.
    std::unique_ptr<Tap> create(Option option, std::uint64_t eventMask, Callback callback) override;
    std::optional<InputLocation> pointerLocation() const override;

private:
    class X11Tap;
    struct Delivery;
    struct State;

    std::shared_ptr<State> state_;
};

} // namespace vellomira
