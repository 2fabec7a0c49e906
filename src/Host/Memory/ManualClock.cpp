#include "Host/Memory/ManualClock.h"

namespace vellomira {

void ManualClock::advance(double seconds) {
    if (!(seconds > 0.0)) {
        return;
    }
    uptime_ += seconds;
    now_ = now_.addingSeconds(seconds);
}

} // namespace vellomira
