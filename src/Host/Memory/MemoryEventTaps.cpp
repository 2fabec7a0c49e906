#include "Host/Memory/MemoryEventTaps.h"

#include <algorithm>
#include <vector>

namespace vellomira {

struct MemoryEventTaps::Registry {
    // Newest first, as taps inserted at the head of the chain.
    std::vector<MemoryTap*> taps;
};

class MemoryEventTaps::MemoryTap final : public EventTaps::Tap {
public:
    MemoryTap(std::shared_ptr<Registry> registry, Option option, std::uint64_t mask,
              Callback callback)
        : registry_(std::move(registry)), option_(option), mask_(mask),
          callback_(std::move(callback)) {
        registry_->taps.insert(registry_->taps.begin(), this);
    }
    ~MemoryTap() override { std::erase(registry_->taps, this); }

    void setEnabled(bool enabled) override { enabled_ = enabled; }
    bool isEnabled() const override { return enabled_; }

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

bool MemoryEventTaps::send(const InputEvent& event) {
    // Active taps see an event before listen-only ones; a callback may add or remove taps, so
    // the chain is taken once and each tap checked again before it is called.
    std::vector<MemoryTap*> chain;
    for (const Option option : {Option::active, Option::listenOnly}) {
        for (MemoryTap* tap : registry_->taps) {
            if (tap->option() == option) {
                chain.push_back(tap);
            }
        }
    }
    for (MemoryTap* tap : chain) {
        if (std::find(registry_->taps.begin(), registry_->taps.end(), tap) ==
                registry_->taps.end() ||
            !tap->isEnabled() || !tap->wants(event.type)) {
            continue;
        }
        const bool passes = tap->callback()(event);
        if (!passes && tap->option() == Option::active) {
            return false;
        }
    }
    delivered_.append(event);
    return true;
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
        if (std::find(registry_->taps.begin(), registry_->taps.end(), tap) !=
            registry_->taps.end()) {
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

} // namespace vellomira
