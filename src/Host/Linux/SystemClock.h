#pragma once

#include "Host/Clock.h"

namespace vellomira {

// CLOCK_MONOTONIC for uptime (it stops while the machine sleeps, like the system uptime the
// features were designed around) and CLOCK_REALTIME, at full precision, for dates.
class SystemClock final : public Clock {
public:
    double uptime() const override;
    Date now() const override;
    void sleep(double seconds) override;
};

} // namespace vellomira
