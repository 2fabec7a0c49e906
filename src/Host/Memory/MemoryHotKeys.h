#pragma once

#include "Host/HotKeys.h"

#include <map>
#include <set>
#include <utility>

namespace vellomira {

// Hot keys in memory: a test presses and releases combinations, lets other programs hold some,
// or takes the service away.
class MemoryHotKeys final : public HotKeys {
public:
    Registration registerHotKey(quint16 keyCode, quint32 modifiers, std::function<void()> onPressed,
                                std::function<void()> onReleased) override;
    void unregisterHotKey(Handle handle) override;
    void setSuspended(bool suspended) override { suspended_ = suspended; }

    // Another program holds (or lets go of) a combination.
    void occupy(quint16 keyCode, quint32 modifiers);
    void release(quint16 keyCode, quint32 modifiers);
    void setAvailable(bool available) { available_ = available; }

    // The user presses or lets go of a combination; false when nothing of ours is registered
    // for it, or the registrations are suspended.
    bool press(quint16 keyCode, quint32 modifiers) { return trigger(keyCode, modifiers, true); }
    bool lift(quint16 keyCode, quint32 modifiers) { return trigger(keyCode, modifiers, false); }

    bool isRegistered(quint16 keyCode, quint32 modifiers) const;
    bool isSuspended() const { return suspended_; }
    int registrationCount() const { return static_cast<int>(registrations_.size()); }

private:
    using Combination = std::pair<quint16, quint32>;
    struct Entry {
        Combination combination;
        std::function<void()> onPressed;
        std::function<void()> onReleased;
    };
    const Entry* find(const Combination& combination) const;
    bool trigger(quint16 keyCode, quint32 modifiers, bool pressed);

    std::map<Handle, Entry> registrations_;
    std::set<Combination> occupied_;
    bool available_ = true;
    bool suspended_ = false;
    Handle next_ = 1;
};

} // namespace vellomira
