#pragma once

#include "Host/InputEvent.h"

namespace vellomira {

// Synthesizes keyboard and mouse events, as the user's typing and pointing would arrive. Main
// thread only.
class InputEventPoster {
public:
    virtual ~InputEventPoster() = default;

    // Posts one key-down or key-up event: its key code, exactly the modifiers of its flags
    // (whatever the user holds at the moment), and its marker, by which the program's own
    // event taps recognise it. With a target process the event goes to that process only; it
    // is not posted (false) when the process cannot receive it, except for the key-up of a
    // key-down this poster posted, which always goes out so that no key is left held down.
    // False too for events that are not key events, when no event can be made, or when a
    // modifier of the event is on no key of the current keymap.
    //
    // Mouse events (button presses, releases and drags of the left, right and other buttons,
    // and moves) move the pointer to their location and press or release their button there.
    // With a target process they are posted only while that process's window is the one under
    // the location, except for the release of a press this poster posted.
    virtual bool post(const InputEvent& event) = 0;
};

} // namespace vellomira
