#pragma once

#include "Host/EventTaps.h"

#include <QList>
#include <memory>
#include <optional>

namespace vellomira {

// Event taps in memory: a test sends events through the installed taps, in the order the
// system would (active taps first, newest first, as taps inserted at the head), sees what was
// swallowed, disables taps as the system does, and can refuse to make them. It can also hold
// swallowed presses as a display that freezes the pointer does (X11).
class MemoryEventTaps final : public EventTaps {
public:
    MemoryEventTaps();
    ~MemoryEventTaps() override;

    std::unique_ptr<Tap> create(Option option, std::uint64_t eventMask, Callback callback) override;
    std::optional<InputLocation> pointerLocation() const override;

    // The user (or another program) makes an event: it passes through every enabled tap whose
    // mask holds its type until an active one swallows it. Returns whether it reached its
    // application. Mouse events move the pointer to their location. While a tap holds a press,
    // mouse events wait behind it (listen-only taps see them at once) and false is returned;
    // where they go is decided when the press is replayed or dropped.
    bool send(const InputEvent& event);

    // The system switches off every tap of the option and tells each, as it does after a slow
    // callback or for secure input. The notice passes through the callback even though the
    // tap is disabled by then.
    void disableAll(Option option, InputEventType notice);

    // Creating taps fails while refusing (no session or permission).
    void setRefusing(bool refusing) { refusing_ = refusing; }
    // Lets `count` more taps be made, then refuses, to test a failure half-way through a start.
    void refuseAfter(int count) { createsBeforeRefusing_ = count; }
    // Active taps can hold the mouse-button presses they swallow, as on X11.
    void setHoldingPresses(bool holding);
    // Where the pointer is; nothing makes the pointer's position unknown.
    void setPointerLocation(std::optional<InputLocation> location);

    // Installed taps of an option, enabled or not.
    int count(Option option) const;
    int enabledCount(Option option) const;
    // Whether a tap holds a press now, and the events waiting behind it (the press first).
    bool isHolding() const;
    QList<InputEvent> held() const;
    // Events that reached their application, in order.
    const QList<InputEvent>& delivered() const;
    void clearDelivered();

private:
    class MemoryTap;
    struct Registry;

    std::shared_ptr<Registry> registry_;
    bool refusing_ = false;
    int createsBeforeRefusing_ = -1;
};

} // namespace vellomira
