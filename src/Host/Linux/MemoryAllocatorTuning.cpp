#include "Host/Linux/MemoryAllocatorTuning.h"

#include "Host/Scheduler.h"

#include <malloc.h>
#include <utility>

namespace vellomira {

void tuneMemoryAllocator() {
    // 8 MiB of slack above the heap's top is kept instead of being trimmed, and is added to
    // every growth of the heap; a few megabytes of resident memory buy the absence of faults.
    constexpr int topPad = 8 * 1024 * 1024;
    mallopt(M_TOP_PAD, topPad);
    // One heap for every thread. The allocator gives a thread that finds the heap busy a heap of
    // its own, which then keeps the slack above for good: trimming hands back the top of the
    // main heap only. The program's threads allocate little at the same time.
    mallopt(M_ARENA_MAX, 1);
}

void releaseFreeMemory() {
    malloc_trim(0);
}

IdleMemoryRelease::IdleMemoryRelease(std::shared_ptr<Scheduler> scheduler, double delay,
                                     std::function<void()> release)
    : shared_(std::make_shared<Shared>()) {
    shared_->scheduler = std::move(scheduler);
    shared_->delay = delay;
    shared_->release = std::move(release);
}

void IdleMemoryRelease::request() {
    if (shared_->pending.exchange(true)) {
        return;
    }
    const std::shared_ptr<Scheduler> scheduler = shared_->scheduler.lock();
    if (!scheduler) {
        return;
    }
    scheduler->post([shared = shared_] {
        if (const std::shared_ptr<Scheduler> onMain = shared->scheduler.lock()) {
            onMain->schedule(shared->delay, [shared] {
                // Cleared first: work that ends while the memory is handed back asks again.
                shared->pending = false;
                shared->release();
            });
        }
    });
}

} // namespace vellomira
