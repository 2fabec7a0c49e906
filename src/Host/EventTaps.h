#pragma once

#include "Host/InputEvent.h"

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace vellomira {

// Taps on the stream of keyboard and mouse events of the whole session, ahead of the
// application the events are going to. Main thread only: callbacks come on the main thread and
// decide synchronously, so they must not block.
class EventTaps {
public:
    enum class Option {
        // Sees each event before its application and may swallow it.
        active,
        // Sees each event; what its callback answers is ignored.
        listenOnly,
    };

    // Answers whether the event goes on to its application (true) or is swallowed (false).
    // A session may be unable to hold back some types (X11 can hold back mouse buttons but
    // not keys): an active tap sees such events as a listen-only one does, and they go on.
    // Tap-disabled notices (InputEventType::tapDisabledByTimeout, tapDisabledByUserInput) come
    // through the same callback, whatever the mask.
    using Callback = std::function<bool(const InputEvent&)>;

    // One installed tap. Destroying it removes it: its callback is not called again.
    class Tap {
    public:
        virtual ~Tap() = default;
        // A tap starts disabled; the system may disable it again (a slow callback, user input),
        // and then says so through the callback once.
        virtual void setEnabled(bool enabled) = 0;
        virtual bool isEnabled() const = 0;

        // Where the display freezes the pointer for an active tap (X11's synchronous grab), the
        // callback can hold the mouse-button press it is deciding: it calls holdPress() and
        // answers false. The press and everything the pointer does after it then wait, unseen
        // by the application and by this callback, until replayHeld() or dropHeld(); listen-
        // only taps still see them. A press swallowed without holding is dropped, and the rest
        // of its gesture comes through the callback up to the button's release. Disabling or
        // destroying the tap replays what it holds, so no click is ever lost.
        virtual bool canHold() const { return false; }
        // Only from the callback, for a button press.
        virtual void holdPress() {}
        virtual bool isHolding() const { return false; }
        // The held press goes on to the window under the pointer as if no tap had seen it, and
        // the rest of its gesture follows it there without passing this tap again. False when
        // nothing is held.
        virtual bool replayHeld() { return false; }
        // The held press is dropped; the rest of its gesture comes through the callback, as
        // for a press swallowed without holding.
        virtual void dropHeld() {}
    };

    // A mask of event types: bit (1 << type) for each InputEventType below 64.
    static constexpr std::uint64_t maskOf(std::initializer_list<InputEventType> types) {
        std::uint64_t mask = 0;
        for (const InputEventType type : types) {
            mask |= std::uint64_t{1} << static_cast<std::uint32_t>(type);
        }
        return mask;
    }

    virtual ~EventTaps() = default;

    // Installs a tap for the events of the mask; nothing when no tap can be made (no session
    // that allows it, a refused permission).
    virtual std::unique_ptr<Tap> create(Option option, std::uint64_t eventMask,
                                        Callback callback) = 0;

    // Where the pointer is now; nothing when it cannot be told.
    virtual std::optional<InputLocation> pointerLocation() const { return std::nullopt; }
};

} // namespace vellomira
