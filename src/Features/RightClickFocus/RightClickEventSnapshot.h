#pragma once

#include "Features/RightClickFocus/RightClickEvent.h"
#include "Host/InputEvent.h"

#include <cstdint>
#include <optional>

namespace vellomira {

// One captured right-button press or release: the machine's view of it and a private copy
// of the event, from which marked copies are made for replay.
class RightClickEventSnapshot {
public:
    // The marker of every replayed right-button event, in the event's marker field. A 4-byte
    // constant of the program's own ("VRCR"), distinct from its other markers.
    static constexpr std::int64_t replayTag = 0x56524352;

    // A snapshot of a right-button press or release; nothing for any other event.
    static std::optional<RightClickEventSnapshot> make(const InputEvent& event);

    // A copy of a right-button press, release or drag that carries the replay marker;
    // nothing for any other event.
    static std::optional<InputEvent> copyForReplay(const InputEvent& event);

    std::optional<InputEvent> makeReplay() const { return copyForReplay(original_); }

    const RightClickEvent& input() const { return input_; }
    const InputEvent& original() const { return original_; }

private:
    RightClickEventSnapshot(RightClickEvent input, InputEvent original)
        : input_(input), original_(original) {}

    RightClickEvent input_;
    InputEvent original_;
};

} // namespace vellomira
