#pragma once

#include "App/InstanceLock.h"

#include <optional>

namespace vellomira {

// How long a start waits for the holder of the lock to answer: for as long as it moves (it uses
// the processor, or is about to), and never longer than a bound, past which a holder that still
// works without answering is taken for one caught in a loop.
class HolderWatch {
public:
    struct Limits {
        // Seconds the holder may stand still: stopped, or waiting for something that does not
        // come. Long enough for a holder that waits on another busy program of the desktop.
        double still = 10.0;
        // Seconds in all: far longer than a start takes on a busy machine.
        double longest = 120.0;
    };

    HolderWatch(double now, Limits limits);

    // Notes what was seen of the holder at `now` (none: nothing can be told of it); false once
    // waiting longer would be of no use.
    bool worthWaiting(double now, const std::optional<HolderProgress>& seen);

private:
    Limits limits_;
    double began_;
    double lastMoved_;
    std::optional<quint64> ticks_;
};

} // namespace vellomira
