#pragma once

#include "Host/ObserverList.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vellomira {

// The current keyboard layout, asked key by key. Key codes are macOS virtual key codes. Main
// thread only.
class KeyboardLayoutService {
public:
    virtual ~KeyboardLayoutService() = default;

    // What the key types on the current layout with no modifier held; nothing when it types
    // nothing (a dead key, a modifier, an unknown key) or no layout can be read.
    virtual std::optional<QString> character(quint16 keyCode) = 0;

    // Destroying it ends the observation.
    class Observation {
    public:
        virtual ~Observation() = default;
    };

    // `handler` is called on the main thread after every change of what the keys may type
    // (another layout, a switch to another layout of the keyboard, another keyboard), once
    // character() tells the new layout, until the returned object is destroyed. A change may
    // be told that altered no key.
    std::unique_ptr<Observation> observeChanges(std::function<void()> handler) {
        return observers_.add(std::move(handler));
    }

protected:
    // Implementations call it on the main thread once a change can be read.
    void announceChange() const { observers_.notify(); }

private:
    ObserverList<Observation> observers_;
};

} // namespace vellomira
