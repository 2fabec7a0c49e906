#pragma once

#include "Host/EventTaps.h"

#include <QList>
#include <memory>
#include <optional>

namespace vellomira {

// Event taps in memory: a test sends events through the installed taps, in the order the
// system would (active taps first, newest first, as taps inserted at the head), sees what was
// swallowed, disables taps as the system does, and can refuse to make them.
class MemoryEventTaps final : public EventTaps {
public:
    MemoryEventTaps();
    ~MemoryEventTaps() override;

    std::unique_ptr<Tap> create(Option option, std::uint64_t eventMask, Callback callback) override;

    // The user (or another program) makes an event: it passes through every enabled tap whose
    // mask holds its type until an active one swallows it. Returns whether it reached its
    // application.
    bool send(const InputEvent& event);

    // The system switches off every tap of the option and tells each, as it does after a slow
    // callback or for secure input. The notice passes through the callback even though the
    // tap is disabled by then.
    void disableAll(Option option, InputEventType notice);

    // Creating taps fails while refusing (no session or permission).
    void setRefusing(bool refusing) { refusing_ = refusing; }
    // Lets `count` more taps be made, then refuses, to test a failure half-way through a start.
    void refuseAfter(int count) { createsBeforeRefusing_ = count; }

    // Installed taps of an option, enabled or not.
    int count(Option option) const;
    int enabledCount(Option option) const;
    // Events that reached their application, in order.
    const QList<InputEvent>& delivered() const { return delivered_; }
    void clearDelivered() { delivered_.clear(); }

private:
    class MemoryTap;
    struct Registry;

    std::shared_ptr<Registry> registry_;
    QList<InputEvent> delivered_;
    bool refusing_ = false;
    int createsBeforeRefusing_ = -1;
};

} // namespace vellomira
