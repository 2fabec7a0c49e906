#include "Host/Linux/SystemClock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace vellomira {

namespace {

double read(clockid_t id) {
    timespec time{};
    clock_gettime(id, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

} // namespace

double SystemClock::uptime() const {
    return read(CLOCK_MONOTONIC);
}

Date SystemClock::now() const {
    return Date::fromUnixSeconds(read(CLOCK_REALTIME));
}

void SystemClock::sleep(double seconds) {
    if (seconds > 0.0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

} // namespace vellomira
