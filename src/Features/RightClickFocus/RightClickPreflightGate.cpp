#include "Features/RightClickFocus/RightClickPreflightGate.h"

#include <algorithm>
#include <cmath>

namespace vellomira {

RightClickPreflightGate::RightClickPreflightGate(int maximumStartsPerSecond)
    : minimumInterval_(1.0 / std::max(maximumStartsPerSecond, 1)) {}

RightClickPreflightGate::Action RightClickPreflightGate::startIfDue(double now) {
    if (now >= nextStartAt_) {
        pending_ = false;
        inFlight_ = true;
        nextStartAt_ = now + minimumInterval_;
        return Action::start(revision_);
    }
    scheduled_ = true;
    return Action::schedule(nextStartAt_ - now);
}

RightClickPreflightGate::Action RightClickPreflightGate::request(double now, bool whileBusy) {
    if (!std::isfinite(now)) {
        return Action::none();
    }
    if (whileBusy) {
        if (inFlight_) {
            pending_ = true;
        }
        return Action::none();
    }
    pending_ = true;
    if (!inFlight_ && !scheduled_) {
        return startIfDue(now);
    }
    return Action::none();
}

RightClickPreflightGate::Action RightClickPreflightGate::scheduled(double now) {
    if (!scheduled_ || !std::isfinite(now)) {
        return Action::none();
    }
    scheduled_ = false;
    if (pending_ && !inFlight_) {
        return startIfDue(now);
    }
    return Action::none();
}

RightClickPreflightGate::Action RightClickPreflightGate::completed(double now) {
    if (!inFlight_ || !std::isfinite(now)) {
        return Action::none();
    }
    inFlight_ = false;
    if (pending_ && !scheduled_) {
        return startIfDue(now);
    }
    return Action::none();
}

void RightClickPreflightGate::invalidate() {
    ++revision_;
    scheduled_ = false;
    pending_ = false;
}

} // namespace vellomira
