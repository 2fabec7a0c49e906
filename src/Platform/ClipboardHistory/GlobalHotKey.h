#pragma once

#include "Host/HotKeys.h"
#include "Platform/ClipboardHistory/HotKeyStatus.h"

#include <functional>
#include <memory>

namespace vellomira {

class Scheduler;

// One system-wide hot key with pressed and released callbacks, called on the main thread in a
// task of their own, after the system's event has been handled. The ids in use: 1 the history
// panel, 2 the mixer panel, 3, 4 and 5 the mixer's volume-up, volume-down and mute actions.
// Main thread only.
class GlobalHotKey {
public:
    GlobalHotKey(quint32 id, HotKeys& hotKeys, Scheduler& scheduler);
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    quint32 id() const { return id_; }
    std::function<void()> onPressed;
    std::function<void()> onReleased;

    // `registered`, `occupied` or `unavailable` (validation is the caller's job). Any earlier
    // registration of this object is dropped first, so a failed attempt leaves none.
    HotKeyStatus registerCombo(const HotKeyCombo& combo);
    // Harmless when nothing is registered. A press whose task has not run yet is dropped.
    void unregister();
    bool isRegistered() const { return handle_ != 0; }

private:
    enum class Phase { pressed, released };
    void deliver(Phase phase);

    const quint32 id_;
    HotKeys& hotKeys_;
    Scheduler& scheduler_;
    HotKeys::Handle handle_ = 0;
    // Lets queued tasks find out that the object, or its registration, is gone.
    std::shared_ptr<quint64> generation_ = std::make_shared<quint64>(0);
};

} // namespace vellomira
