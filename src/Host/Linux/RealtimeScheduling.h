#pragma once

namespace vellomira {

// Real-time scheduling for an audio thread, asked for the way desktop audio programs ask:
// directly where the process may (its real-time priority limit allows it), else through
// RealtimeKit on the system bus or the session bus, else through the desktop portal's
// realtime service; where none of them grants it, a raised priority (a lower nice value) is
// the fallback. A refusal of every way is no error: the thread then runs as it was.
namespace RealtimeScheduling {

enum class Grant { realtime, raisedPriority, none };

// The real-time priority asked for: low, as audio clients ask, below the sound server's own.
inline constexpr int priority = 5;
// The nice value of the fallback.
inline constexpr int raisedNice = -11;

// For the calling thread; may wait for the bus for a moment, so never on the main thread.
Grant raiseCurrentThread();

} // namespace RealtimeScheduling

} // namespace vellomira
