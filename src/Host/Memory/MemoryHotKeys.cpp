#include "Host/Memory/MemoryHotKeys.h"

namespace vellomira {

HotKeys::Registration MemoryHotKeys::registerHotKey(quint16 keyCode, quint32 modifiers,
                                                    std::function<void()> onPressed,
                                                    std::function<void()> onReleased) {
    if (!available_) {
        return {Status::unavailable, 0};
    }
    const Combination combination{keyCode, modifiers};
    // Registrations are exclusive, also among the program's own.
    if (occupied_.contains(combination) || find(combination) != nullptr) {
        return {Status::occupied, 0};
    }
    const Handle handle = next_++;
    registrations_[handle] = Entry{combination, std::move(onPressed), std::move(onReleased)};
    return {Status::registered, handle};
}

void MemoryHotKeys::unregisterHotKey(Handle handle) {
    registrations_.erase(handle);
}

void MemoryHotKeys::occupy(quint16 keyCode, quint32 modifiers) {
    occupied_.insert({keyCode, modifiers});
}

void MemoryHotKeys::release(quint16 keyCode, quint32 modifiers) {
    occupied_.erase({keyCode, modifiers});
}

const MemoryHotKeys::Entry* MemoryHotKeys::find(const Combination& combination) const {
    for (const auto& [handle, entry] : registrations_) {
        if (entry.combination == combination) {
            return &entry;
        }
    }
    return nullptr;
}

bool MemoryHotKeys::trigger(quint16 keyCode, quint32 modifiers, bool pressed) {
    if (suspended_) {
        return false;
    }
    const Entry* entry = find({keyCode, modifiers});
    if (entry == nullptr) {
        return false;
    }
    // A copy: the callback may unregister the entry it belongs to.
    const std::function<void()> callback = pressed ? entry->onPressed : entry->onReleased;
    if (callback) {
        callback();
    }
    return true;
}

bool MemoryHotKeys::isRegistered(quint16 keyCode, quint32 modifiers) const {
    return find({keyCode, modifiers}) != nullptr;
}

} // namespace vellomira
