#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace vellomira {

class Scheduler;

// Keeps freed memory of large clipboard payloads in the process for reuse. Payloads of
// megabytes are allocated and freed over and over (capture, sealing, writing, opening); when
// the allocator hands them back to the system each time, every 4 KiB page faults again when
// next touched, and in virtual machines those faults cost more than the work itself (sealing a
// 1 MiB payload took twenty times as long). Called once, at the start of the program.
void tuneMemoryAllocator();

// Hands the pages of freed memory back to the system. Loading a long history frees far more
// than it keeps (the file's bytes, the parsed document, the copies made while decoding), and
// the allocator keeps all of it, scattered among the entries that stay, for the life of the
// program: called after each step of that kind (a launch, a wake).
void releaseFreeMemory();

// The slack kept for payload work stays only while that work goes on: once a background queue
// falls idle, `release` runs `delay` seconds later on the main thread, once for however many
// requests came in the meantime. Saving a history of ten thousand entries alone leaves about
// 8 MB behind otherwise, for as long as the program then sits idle.
class IdleMemoryRelease {
public:
    IdleMemoryRelease(std::shared_ptr<Scheduler> scheduler, double delay,
                      std::function<void()> release = &releaseFreeMemory);

    // Safe from any thread.
    void request();

private:
    struct Shared {
        // Weak: a timer still waiting when the program ends would otherwise keep its scheduler
        // alive through this state.
        std::weak_ptr<Scheduler> scheduler;
        double delay;
        std::function<void()> release;
        std::atomic<bool> pending = false;
    };
    // Shared with what is posted, so a request in flight never outlives what it needs.
    std::shared_ptr<Shared> shared_;
};

} // namespace vellomira
