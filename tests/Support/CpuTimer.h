#pragma once

#include <ctime>

namespace vellomira::test {

// The processor time this process has spent since the timer was made, in milliseconds. Bounds
// on work that must stay linear are checked against it rather than against the wall clock, which
// a busy machine stretches many times over while the work itself costs the same.
class CpuTimer {
public:
    CpuTimer() : start_(now()) {}

    double elapsedMilliseconds() const { return now() - start_; }

private:
    static double now() {
        timespec spec{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spec);
        return double(spec.tv_sec) * 1000.0 + double(spec.tv_nsec) / 1e6;
    }

    double start_;
};

} // namespace vellomira::test
