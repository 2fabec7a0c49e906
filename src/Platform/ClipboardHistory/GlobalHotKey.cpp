#include "Platform/ClipboardHistory/GlobalHotKey.h"

#include "Host/Scheduler.h"

namespace vellomira {

GlobalHotKey::GlobalHotKey(quint32 id, HotKeys& hotKeys, Scheduler& scheduler)
    : id_(id), hotKeys_(hotKeys), scheduler_(scheduler) {}

GlobalHotKey::~GlobalHotKey() {
    unregister();
}

HotKeyStatus GlobalHotKey::registerCombo(const HotKeyCombo& combo) {
    unregister();
    const auto modifiers = static_cast<quint32>(combo.modifiers.rawValue());
    const HotKeys::Registration registration = hotKeys_.registerHotKey(
        combo.keyCode, modifiers, [this] { deliver(Phase::pressed); },
        [this] { deliver(Phase::released); });
    switch (registration.status) {
    case HotKeys::Status::registered:
        handle_ = registration.handle;
        return HotKeyStatus::registered();
    case HotKeys::Status::occupied:
        return HotKeyStatus::occupied();
    case HotKeys::Status::unavailable:
        return HotKeyStatus::unavailable();
    }
    return HotKeyStatus::unavailable();
}

void GlobalHotKey::unregister() {
    if (handle_ != 0) {
        hotKeys_.unregisterHotKey(handle_);
        handle_ = 0;
    }
    ++*generation_;
}

void GlobalHotKey::deliver(Phase phase) {
    // The callbacks run after the system's event handling has returned, and only while the
    // registration that saw the event still stands.
    std::weak_ptr<quint64> generation = generation_;
    const quint64 current = *generation_;
    scheduler_.post([this, generation, current, phase] {
        const auto alive = generation.lock();
        if (!alive || *alive != current || handle_ == 0) {
            return;
        }
        const std::function<void()> callback = phase == Phase::pressed ? onPressed : onReleased;
        if (callback) {
            callback();
        }
    });
}

} // namespace vellomira
