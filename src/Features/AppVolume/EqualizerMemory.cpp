#include "Features/AppVolume/EqualizerMemory.h"

namespace vellomira {

namespace {

constexpr std::uint32_t ringMask = AppVolumeEqualizer::bankCount - 1;
static_assert((AppVolumeEqualizer::bankCount & ringMask) == 0, "the ring size is a power of two");

} // namespace

void EqualizerMemory::publish(const AppVolumeEqualizer::Bank& bank) {
    const std::uint32_t next = slot_.load(std::memory_order_relaxed) + 1;
    // Pairs with the reader's fence in adopt(): a reader that sees any value written below
    // also sees that the publication number has moved on, and drops its copy.
    std::atomic_thread_fence(std::memory_order_release);
    std::atomic<double>* target = &banks_[(next & ringMask) * AppVolumeEqualizer::bankStride];
    for (std::size_t i = 0; i < bank.size(); ++i) {
        target[i].store(bank[i], std::memory_order_relaxed);
    }
    slot_.store(next, std::memory_order_release);
}

std::uint32_t EqualizerMemory::copyLatest() noexcept {
    const std::uint32_t seen = slot_.load(std::memory_order_acquire);
    const std::atomic<double>* source = &banks_[(seen & ringMask) * AppVolumeEqualizer::bankStride];
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        staged_[i] = source[i].load(std::memory_order_relaxed);
    }
    return seen;
}

bool EqualizerMemory::adopt(std::uint32_t seen) noexcept {
    // Orders the copy's loads before the second look at the publication number.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot_.load(std::memory_order_relaxed) != seen) {
        return false;
    }
    inUse_ = staged_;
    adopted_ = seen;
    return true;
}

} // namespace vellomira
