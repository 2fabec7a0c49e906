#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace vellomira {

class Applications;
class Clock;
class EventTaps;
class InputEventPoster;
class Scheduler;
class WindowFocusSource;
class WorkQueueFactory;

// The host services the right-click utility is built from; the program entry fills it with
// the real ones, tests with the in-memory ones.
struct RightClickFocusHosts {
    std::shared_ptr<EventTaps> eventTaps;
    // Replays of a gesture the taps could not hold go to the target process through it.
    std::shared_ptr<InputEventPoster> poster;
    // Tells when another application comes to the front.
    std::shared_ptr<Applications> applications;
    std::shared_ptr<WindowFocusSource> windows;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<WorkQueueFactory> workQueues;
    // This program's process; 0 for the calling process.
    qint32 ownProcessID = 0;
    // Whether the caller runs on the main thread; empty asks Qt.
    std::function<bool()> isMainThread;
    // Waits between focus polls on the feature's queue; empty sleeps the queue's thread.
    std::function<void(double seconds)> pause;
};

} // namespace vellomira
