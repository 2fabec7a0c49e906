#pragma once

#include <cstdint>

namespace vellomira {

// Kinds of keyboard and mouse event, numbered as macOS numbers them: event masks are built as
// 1 << type, and the two tap-disabled notices sit above every mask bit. The host translates
// its own events into these at its edge.
enum class InputEventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    // Not events but notices to a tap that the system switched it off: because its callback
    // took too long, or because of user input (secure text entry).
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// Modifier and key-kind bits of InputEvent::flags, macOS's values.
namespace InputEventFlags {
inline constexpr std::uint64_t alphaShift = 0x10000; // Caps Lock
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t alternate = 0x80000; // Option
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t help = 0x400000;
inline constexpr std::uint64_t secondaryFn = 0x800000;
// The four modifiers that change what a key means.
inline constexpr std::uint64_t modifiers = shift | control | alternate | command;
} // namespace InputEventFlags

// A position on the desktop in points, with macOS's origin at the bottom left of the main
// screen and y growing upwards. Compared exactly: a pointer position is matched against the
// very position an earlier event reported.
struct InputLocation {
    double x = 0.0;
    double y = 0.0;

    friend constexpr bool operator==(const InputLocation&, const InputLocation&) = default;
};

// One keyboard or mouse event as an event tap delivers it and as the program posts it, in
// macOS terms: what the utilities decide on and what they synthesize. A plain value: copying
// an event can not fail, and a copy is independent of the original.
//
// The members named after numbered macOS event fields keep that number in their comment, so
// that rules written against the fields map one to one.
struct InputEvent {
    InputEventType type = InputEventType::null;

    // Virtual key code of a key event (field 9), macOS's codes: 9 is the V key, 36 Return.
    std::int64_t keyCode = 0;
    // Non-zero for a key-down that repeats a key held down (field 8).
    std::int64_t autorepeat = 0;

    // Bits of InputEventFlags.
    std::uint64_t flags = 0;

    // Mouse events: 1 for a single click, 2 for a double click, ... (field 1).
    std::int64_t clickState = 0;
    // Mouse events: button pressure from 0 to 1; a release carries 0 (field 2).
    double pressure = 0.0;

    // Where the pointer was when the event happened.
    InputLocation location;

    // Seconds of Clock::uptime() when the event happened.
    double timestamp = 0.0;

    // The event-source user data (field 42): 0 for events from the user, and for events the
    // program posts, the marker of their origin, so that its own taps can let them pass.
    std::int64_t marker = 0;

    // The process the event is addressed to (field 40); 0 when not known.
    std::int32_t targetProcessID = 0;

    friend constexpr bool operator==(const InputEvent&, const InputEvent&) = default;
};

} // namespace vellomira
