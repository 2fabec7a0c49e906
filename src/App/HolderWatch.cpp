#include "App/HolderWatch.h"

namespace vellomira {

HolderWatch::HolderWatch(double now, Limits limits)
    : limits_(limits), began_(now), lastMoved_(now) {}

bool HolderWatch::worthWaiting(double now, const std::optional<HolderProgress>& seen) {
    const bool moved = seen && (seen->active || (ticks_ && seen->ticks != *ticks_));
    if (seen) {
        ticks_ = seen->ticks;
    }
    if (moved) {
        lastMoved_ = now;
    }
    return now - lastMoved_ < limits_.still && now - began_ < limits_.longest;
}

} // namespace vellomira
