#include "Host/Linux/PostedEventLedger.h"

namespace vellomira {

namespace {

bool isKeyEvent(InputEventType type) {
    return type == InputEventType::keyDown || type == InputEventType::keyUp ||
           type == InputEventType::flagsChanged;
}

} // namespace

void PostedEventLedger::forgetOld(double now) {
    while (!entries_.empty() && now - entries_.front().postedAt > lifetime) {
        entries_.pop_front();
    }
}

void PostedEventLedger::record(const InputEvent& posted) {
    std::lock_guard lock(mutex_);
    const double now = clock_.uptime();
    forgetOld(now);
    entries_.push_back({posted.type, posted.keyCode, posted.marker, now});
}

std::int64_t PostedEventLedger::claim(const InputEvent& observed) {
    std::lock_guard lock(mutex_);
    forgetOld(clock_.uptime());
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->type == observed.type &&
            (!isKeyEvent(observed.type) || it->keyCode == observed.keyCode)) {
            const std::int64_t marker = it->marker;
            entries_.erase(it);
            return marker;
        }
    }
    return 0;
}

int PostedEventLedger::pendingCount() {
    std::lock_guard lock(mutex_);
    forgetOld(clock_.uptime());
    return static_cast<int>(entries_.size());
}

} // namespace vellomira
