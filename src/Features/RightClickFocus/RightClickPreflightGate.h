#pragma once

#include <cstdint>

namespace vellomira {

// Limits how often inspections of the window under the pointer start, lets at most one run
// at a time, remembers a request made while one runs, and carries a revision under which an
// inspection's result counts. Times are seconds of Clock::uptime(), passed in by the caller.
class RightClickPreflightGate {
public:
    class Action {
    public:
        enum class Kind {
            // Start an inspection now; its result counts under this revision.
            start,
            // Call scheduled(at:) after this many seconds.
            schedule,
            none,
        };

        static Action start(std::uint64_t revision) { return Action(Kind::start, revision, 0.0); }
        static Action schedule(double delay) { return Action(Kind::schedule, 0, delay); }
        static Action none() { return Action(Kind::none, 0, 0.0); }

        Kind kind() const { return kind_; }
        std::uint64_t revision() const { return revision_; }
        double delay() const { return delay_; }

        friend bool operator==(const Action&, const Action&) = default;

    private:
        Action(Kind kind, std::uint64_t revision, double delay)
            : kind_(kind), revision_(revision), delay_(delay) {}

        Kind kind_;
        std::uint64_t revision_;
        double delay_;
    };

    // At most `maximumStartsPerSecond` starts a second (at least one).
    explicit RightClickPreflightGate(int maximumStartsPerSecond);

    // An inspection is asked for. `whileBusy`: a focus attempt, not an inspection, occupies
    // the queue, and the request is dropped unless an inspection runs.
    Action request(double now, bool whileBusy);
    // A delayed start is due.
    Action scheduled(double now);
    // An inspection ended.
    Action completed(double now);
    // Makes the results of inspections started so far worthless and forgets waiting
    // requests; an inspection that runs goes on and finishes.
    void invalidate();
    bool isCurrent(std::uint64_t revision) const { return revision == revision_; }

    double minimumInterval() const { return minimumInterval_; }
    double nextStartAt() const { return nextStartAt_; }
    bool inFlight() const { return inFlight_; }
    bool isScheduled() const { return scheduled_; }
    bool pending() const { return pending_; }
    std::uint64_t revision() const { return revision_; }

private:
    Action startIfDue(double now);

    double minimumInterval_;
    double nextStartAt_ = 0.0;
    bool inFlight_ = false;
    bool scheduled_ = false;
    bool pending_ = false;
    std::uint64_t revision_ = 0;
};

} // namespace vellomira
