#pragma once

#include "Host/Clock.h"
#include "Host/InputEvent.h"

#include <deque>
#include <mutex>

namespace vellomira {

// X11 events carry no user data, so the program's markers cannot travel with the events it
// posts. The poster notes each posted event here, and the program's event taps, on seeing an
// event come by, claim the marker of the matching posted one. Thread-safe.
class PostedEventLedger {
public:
    // How long a posted event waits to be seen before it is forgotten.
    static constexpr double lifetime = 2.0;

    explicit PostedEventLedger(const Clock& clock) : clock_(clock) {}

    void record(const InputEvent& posted);

    // The marker of the oldest unclaimed posted event of the same kind and key (for key
    // events) that is not older than `lifetime`, and that entry is used up; 0 when the event
    // was not posted by the program.
    std::int64_t claim(const InputEvent& observed);

    int pendingCount();

private:
    struct Entry {
        InputEventType type;
        std::int64_t keyCode;
        std::int64_t marker;
        double postedAt;
    };
    void forgetOld(double now);

    const Clock& clock_;
    std::mutex mutex_;
    std::deque<Entry> entries_;
};

} // namespace vellomira
