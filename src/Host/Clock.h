#pragma once

#include "Support/Date.h"

namespace vellomira {

// The time sources of the program. Nothing reads the system clock directly, so tests can run
// on virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds on a monotonic clock from an arbitrary start (the system uptime); never goes
    // backwards. Event timestamps, deadlines and rate limits use it.
    virtual double uptime() const = 0;

    // The wall-clock date now.
    virtual Date now() const = 0;

    // Blocks the calling thread for `seconds` (nothing for 0 or less). Only work on a
    // background queue waits like this; the main thread never does.
    virtual void sleep(double seconds) = 0;
};

} // namespace vellomira
