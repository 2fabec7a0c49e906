#pragma once

#include "Host/InputEvent.h"

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace vellomira {

// Taps on the stream of keyboard and mouse events of the whole session, ahead of the
// application the events are going to. Main thread only: callbacks come on the main thread and
// decide synchronously, so they must not block.
class EventTaps {
public:
    enum class Option {
        // Sees each event before its application and may swallow it.
        active,
        // Sees each event; what its callback answers is ignored.
        listenOnly,
    };

    // Answers whether the event goes on to its application (true) or is swallowed (false).
    // Tap-disabled notices (InputEventType::tapDisabledByTimeout, tapDisabledByUserInput) come
    // through the same callback, whatever the mask.
    using Callback = std::function<bool(const InputEvent&)>;

    // One installed tap. Destroying it removes it: its callback is not called again.
    class Tap {
    public:
        virtual ~Tap() = default;
        // A tap starts disabled; the system may disable it again (a slow callback, user input),
        // and then says so through the callback once.
        virtual void setEnabled(bool enabled) = 0;
        virtual bool isEnabled() const = 0;
    };

    // A mask of event types: bit (1 << type) for each InputEventType below 64.
    static constexpr std::uint64_t maskOf(std::initializer_list<InputEventType> types) {
        std::uint64_t mask = 0;
        for (const InputEventType type : types) {
            mask |= std::uint64_t{1} << static_cast<std::uint32_t>(type);
        }
        return mask;
    }

    virtual ~EventTaps() = default;

    // Installs a tap for the events of the mask; nothing when no tap can be made (no session
    // that allows it, a refused permission).
    virtual std::unique_ptr<Tap> create(Option option, std::uint64_t eventMask,
                                        Callback callback) = 0;
};

} // namespace vellomira
