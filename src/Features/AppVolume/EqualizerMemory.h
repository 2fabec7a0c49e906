#pragma once

#include "Features/AppVolume/AppVolumeEqualizer.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vellomira {

// The equaliser's hand-off between the main thread, which publishes coefficient banks, and a
// tap's real-time block, which reads them without a lock. Zero-filled at creation: a zero bank
// means the equaliser is off. Allocate it once per tap and never move it while the block runs.
//
// The ring holds four banks. The writer fills the bank after the newest one and only then
// publishes its number (release); the reader copies the newest bank and adopts the copy only
// if the publication number is still the same afterwards. `slot` counts publications rather
// than holding the bank index (the index is the count modulo four): with a bare index, four
// publications during one copy bring the index back to the bank being rewritten, and the
// reader would adopt a torn bank.
class EqualizerMemory {
public:
    EqualizerMemory() = default;
    EqualizerMemory(const EqualizerMemory&) = delete;
    EqualizerMemory& operator=(const EqualizerMemory&) = delete;

    // Main thread only.
    void publish(const AppVolumeEqualizer::Bank& bank);

    // Real-time side. Copies the newest bank into the staging half and returns the
    // publication number it read.
    std::uint32_t copyLatest() noexcept;
    // Adopts the staged copy as the bank in use when no publication happened since `seen`.
    bool adopt(std::uint32_t seen) noexcept;
    // Both steps: the bank hand-off of one callback. Nothing to copy while the bank in use is
    // the newest one.
    void takeLatest() noexcept {
        if (slot_.load(std::memory_order_acquire) != adopted_) {
            adopt(copyLatest());
        }
    }

    const double* bankInUse() const noexcept { return inUse_.data(); }
    double* state() noexcept { return state_.data(); }

private:
    // Relaxed atomics: the reader may copy a bank while the writer refills it after four
    // publications; the copy is then discarded, and the atomics keep that race defined.
    std::array<std::atomic<double>, AppVolumeEqualizer::bankCount * AppVolumeEqualizer::bankStride>
        banks_{};
    std::atomic<std::uint32_t> slot_{0};
    // Owned by the real-time side.
    std::array<double, AppVolumeEqualizer::stateCount> state_{};
    AppVolumeEqualizer::Bank staged_{};
    AppVolumeEqualizer::Bank inUse_{};
    // The publication the bank in use came from; the zero bank counts as publication 0.
    std::uint32_t adopted_ = 0;
};

} // namespace vellomira
