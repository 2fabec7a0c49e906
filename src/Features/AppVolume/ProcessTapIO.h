#pragma once

#include "Features/AppVolume/AudioBuffer.h"
#include "Features/AppVolume/EqualizerMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vellomira {

// The real-time input/output block of one process tap: takes the captured stereo mix of an
// application, runs the ten-band equaliser, moves the gain toward its target without clicks
// and writes the result to every channel of the tap's output devices.
//
// The call operator runs on the tap's audio thread. It allocates nothing, takes no lock, makes
// no system call and logs nothing: everything it touches is allocated when the block is built.
// The main thread talks to it only through `Shared`: the gain target and the heard flag are
// single atomic words, and coefficient banks go through `EqualizerMemory`.
class ProcessTapIO {
public:
    // Output channel roles.
    static constexpr std::uint8_t leftRole = 0;
    static constexpr std::uint8_t rightRole = 1;
    static constexpr std::uint8_t silentRole = 2;
    static constexpr std::uint8_t monoRole = 3;

    // A sample louder than this means the tap hears the application.
    static constexpr float heardThreshold = 0.0001f;

    // Frames handled per pass through the block's scratch memory; longer callbacks take several
    // passes, so no callback size needs memory the block does not have.
    static constexpr std::size_t chunkFrames = 512;

    // What the main thread shares with the block; allocate once per tap, never move.
    struct Shared {
        std::atomic<float> target{0};
        // 0 until the block has seen a sample above the threshold, then 1 for good.
        std::atomic<std::uint32_t> heard{0};
        EqualizerMemory equalizer;
    };

    // `roles`: one per channel of the output devices, in device order; `initial`: the current
    // gain to start from; `step`: the largest gain change per frame (see rampStep()).
    ProcessTapIO(std::atomic<float>& target, std::atomic<std::uint32_t>& heard,
                 std::span<const std::uint8_t> roles, float initial, float step, float threshold,
                 EqualizerMemory& equalizer);
    ProcessTapIO(Shared& shared, std::span<const std::uint8_t> roles, float initial, float step)
        : ProcessTapIO(shared.target, shared.heard, roles, initial, step, heardThreshold,
                       shared.equalizer) {}
    ProcessTapIO(const ProcessTapIO&) = delete;
    ProcessTapIO& operator=(const ProcessTapIO&) = delete;

    // One hardware cycle. The input buffers are only read; every byte of the output buffers is
    // written, with silence where there is nothing to play.
    void operator()(std::span<const AudioBuffer> input,
                    std::span<const AudioBuffer> output) noexcept;

    float currentGain() const noexcept { return gain_; }

    // The biquad cascade over one channel, in place: `bands` sections of `bank` (after its
    // flag), transposed direct form II in double precision, two state values per band. A state
    // that became infinite or NaN is reset to zero afterwards.
    static void equalize(float* samples, std::size_t count, std::size_t stride, const double* bank,
                         double* state, std::size_t bands) noexcept;

    // Roles for output devices of these channel counts, in device order: a mono device plays
    // the mix of both channels; a device of two or more channels plays left and right on its
    // first two and silence on the others.
    static std::vector<std::uint8_t> roles(const std::vector<int>& deviceChannels);

    // The largest gain change per frame: a full swing from 0 to 1 takes 30 ms; rates below
    // 8000 Hz count as 8000 Hz.
    static float rampStep(double sampleRate);

private:
    struct Source {
        const float* left = nullptr;
        const float* right = nullptr;
        std::size_t stride = 1;
        std::size_t frames = 0;
    };

    static bool source(std::span<const AudioBuffer> input, Source& result) noexcept;
    std::uint8_t role(std::size_t channel) const noexcept {
        return channel < roles_.size() ? roles_[channel] : silentRole;
    }
    // The gain of each of `count` frames into gains_, moving `gain` toward `target`; returns
    // the gain after the last frame.
    float ramp(float gain, float target, std::size_t count) noexcept;
    // One pass over at most chunkFrames frames.
    struct Pass {
        // Left and right samples, interleaved.
        const float* pairs;
        std::size_t frames;
        // The gain of each frame while ramping; null when every frame has `gain`.
        const float* gains;
        float gain;
        // Samples within this magnitude need no clamping once scaled (see unclampedBound()).
        float bound;
        enum class Clamping { unknown, unneeded, needed } clamping = Clamping::unknown;
    };

    // Writes the pass's first `count` frames to one output buffer.
    void write(Pass& pass, float* out, std::size_t channels, std::size_t firstChannel,
               std::size_t count) const noexcept;

    std::atomic<float>& target_;
    std::atomic<std::uint32_t>& heard_;
    std::vector<std::uint8_t> roles_;
    float gain_;
    float step_;
    float threshold_;
    EqualizerMemory& equalizer_;
    bool equalizerOff_ = true;

    // Scratch of one pass: the left and right samples interleaved in pairs (equalised, or
    // gathered from the input), and the gain of each frame. The input is never written.
    std::vector<float> scratch_;
    float* pairs_;
    float* gains_;
};

} // namespace vellomira
