#include "Host/Memory/MemoryEventTaps.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vellomira {

namespace {

bool isMouseEvent(InputEventType type) {
    switch (type) {
    case InputEventType::leftMouseDown:
    case InputEventType::leftMouseUp:
    case InputEventType::rightMouseDown:
    case InputEventType::rightMouseUp:
    case InputEventType::mouseMoved:
    case InputEventType::leftMouseDragged:
    case InputEventType::rightMouseDragged:
    case InputEventType::scrollWheel:
    case InputEventType::otherMouseDown:
    case InputEventType::otherMouseUp:
    case InputEventType::otherMouseDragged:
        return true;
    default:
        return false;
    }
}

bool isButtonPress(InputEventType type) {
    return type == InputEventType::leftMouseDown || type == InputEventType::rightMouseDown ||
           type == InputEventType::otherMouseDown;
}

} // namespace

struct MemoryEventTaps::Registry {
    // Newest first, as taps inserted at the head of the chain.
    std::vector<MemoryTap*> taps;
    QList<InputEvent> delivered;
    std::optional<InputLocation> pointer = InputLocation{};
    bool holdingPresses = false;
    // The tap that holds a press, and the press with the events that came after it.
    MemoryTap* holder = nullptr;
    QList<InputEvent> held;
    // The active tap whose callback decides on a press now, and whether it asked to hold it.
    MemoryTap* deciding = nullptr;
    bool holdAsked = false;

    bool contains(MemoryTap* tap) const {
        return std::find(taps.begin(), taps.end(), tap) != taps.end();
    }
    // Runs the event through the chain; `listeners` false leaves out the listen-only taps
    // (they saw it already). Returns whether it reached its application.
    bool pass(const InputEvent& event, bool listeners);
    // Hands the held events on to the application.
    void replay();
    // Drops the held press; what waited behind it goes through the active taps.
    void drop();
    // Puts a new tap at the head of the chain.
    void add(MemoryTap* tap);
};

class MemoryEventTaps::MemoryTap final : public EventTaps::Tap {
public:
    MemoryTap(std::shared_ptr<Registry> registry, Option option, std::uint64_t mask,
              Callback callback)
        : registry_(std::move(registry)), option_(option), mask_(mask),
          callback_(std::move(callback)) {
        registry_->add(this);
    }
    ~MemoryTap() override {
        if (registry_->holder == this) {
            registry_->replay();
        }
        std::erase(registry_->taps, this);
    }

    void setEnabled(bool enabled) override {
        enabled_ = enabled;
        if (!enabled && registry_->holder == this) {
            registry_->replay();
        }
    }
    bool isEnabled() const override { return enabled_; }
    bool canHold() const override { return option_ == Option::active && registry_->holdingPresses; }
    void holdPress() override {
        if (canHold() && registry_->deciding == this) {
            registry_->holdAsked = true;
        }
    }
    bool isHolding() const override { return registry_->holder == this; }
    bool replayHeld() override {
        if (registry_->holder != this) {
            return false;
        }
        registry_->replay();
        return true;
    }
    void dropHeld() override {
        if (registry_->holder == this) {
            registry_->drop();
        }
    }

    Option option() const { return option_; }
    bool wants(InputEventType type) const {
        const auto bit = static_cast<std::uint32_t>(type);
        return bit < 64 && (mask_ & (std::uint64_t{1} << bit)) != 0;
    }
    // A copy: the callback may destroy this very tap.
    Callback callback() const { return callback_; }

private:
    std::shared_ptr<Registry> registry_;
    Option option_;
    std::uint64_t mask_;
    Callback callback_;
    bool enabled_ = false;
};

// GCC 12 takes the vector's own reallocation for a possible null dereference.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
void MemoryEventTaps::Registry::add(MemoryTap* tap) {
    taps.insert(taps.begin(), tap);
}
#pragma GCC diagnostic pop

bool MemoryEventTaps::Registry::pass(const InputEvent& event, bool listeners) {
    // Active taps see an event before listen-only ones; a callback may add or remove taps, so
    // the chain is taken once and each tap checked again before it is called.
    std::vector<MemoryTap*> chain;
    for (const Option option : {Option::active, Option::listenOnly}) {
        if (option == Option::listenOnly && !listeners) {
            continue;
        }
        for (MemoryTap* tap : taps) {
            if (tap->option() == option) {
                chain.push_back(tap);
            }
        }
    }
    for (MemoryTap* tap : chain) {
        if (!contains(tap) || !tap->isEnabled() || !tap->wants(event.type)) {
            continue;
        }
        // Read before the callback, which may destroy the tap.
        const bool active = tap->option() == Option::active;
        const bool press = active && isButtonPress(event.type);
        MemoryTap* const outer = std::exchange(deciding, press ? tap : nullptr);
        holdAsked = false;
        const bool passes = tap->callback()(event);
        const bool hold = press && std::exchange(holdAsked, false);
        deciding = outer;
        if (!passes && active) {
            // A display that freezes the pointer keeps the press, and the pointer with it.
            if (hold && holder == nullptr && contains(tap) && tap->isEnabled()) {
                holder = tap;
                held = {event};
            }
            return false;
        }
    }
    delivered.append(event);
    return true;
}

void MemoryEventTaps::Registry::replay() {
    holder = nullptr;
    delivered.append(std::exchange(held, {}));
}

void MemoryEventTaps::Registry::drop() {
    holder = nullptr;
    QList<InputEvent> waiting = std::exchange(held, {});
    waiting.removeFirst();
    for (const InputEvent& event : waiting) {
        pass(event, false);
    }
}

MemoryEventTaps::MemoryEventTaps() : registry_(std::make_shared<Registry>()) {}

MemoryEventTaps::~MemoryEventTaps() = default;

std::unique_ptr<EventTaps::Tap> MemoryEventTaps::create(Option option, std::uint64_t eventMask,
                                                        Callback callback) {
    if (refusing_ || createsBeforeRefusing_ == 0) {
        return nullptr;
    }
    if (createsBeforeRefusing_ > 0) {
        --createsBeforeRefusing_;
    }
    return std::make_unique<MemoryTap>(registry_, option, eventMask, std::move(callback));
}

std::optional<InputLocation> MemoryEventTaps::pointerLocation() const {
    return registry_->pointer;
}

void MemoryEventTaps::setPointerLocation(std::optional<InputLocation> location) {
    registry_->pointer = location;
}

void MemoryEventTaps::setHoldingPresses(bool holding) {
    registry_->holdingPresses = holding;
}

bool MemoryEventTaps::send(const InputEvent& event) {
    if (isMouseEvent(event.type)) {
        registry_->pointer = event.location;
    }
    if (registry_->holder != nullptr && isMouseEvent(event.type)) {
        // Frozen: only the raw view of listen-only taps sees the event now.
        for (MemoryTap* tap : std::vector<MemoryTap*>(registry_->taps)) {
            if (registry_->contains(tap) && tap->option() == Option::listenOnly &&
                tap->isEnabled() && tap->wants(event.type)) {
                tap->callback()(event);
            }
        }
        if (registry_->holder != nullptr) {
            registry_->held.append(event);
            return false;
        }
        // A listener let the press go: the event goes on as the gesture now does.
        return registry_->pass(event, false);
    }
    return registry_->pass(event, true);
}

void MemoryEventTaps::disableAll(Option option, InputEventType notice) {
    std::vector<MemoryTap*> chain;
    for (MemoryTap* tap : registry_->taps) {
        if (tap->option() == option && tap->isEnabled()) {
            chain.push_back(tap);
        }
    }
    for (MemoryTap* tap : chain) {
        tap->setEnabled(false);
    }
    InputEvent event;
    event.type = notice;
    for (MemoryTap* tap : chain) {
        if (registry_->contains(tap)) {
            tap->callback()(event);
        }
    }
}

int MemoryEventTaps::count(Option option) const {
    return static_cast<int>(std::count_if(registry_->taps.begin(), registry_->taps.end(),
                                          [&](MemoryTap* tap) { return tap->option() == option; }));
}

int MemoryEventTaps::enabledCount(Option option) const {
    return static_cast<int>(
        std::count_if(registry_->taps.begin(), registry_->taps.end(),
                      [&](MemoryTap* tap) { return tap->option() == option && tap->isEnabled(); }));
}

bool MemoryEventTaps::isHolding() const {
    return registry_->holder != nullptr;
}

QList<InputEvent> MemoryEventTaps::held() const {
    return registry_->held;
}

const QList<InputEvent>& MemoryEventTaps::delivered() const {
    return registry_->delivered;
}

void MemoryEventTaps::clearDelivered() {
    registry_->delivered.clear();
}

} // namespace vellomira
