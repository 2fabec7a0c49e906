// The real-time block against plain baselines, in one run: one application's stereo chain
// (ten-band equaliser, gain ramp, two output devices) against a scalar cascade of the same
// formula run channel after channel; and the block with the equaliser off against a plain
// copy with gain over the same buffers. Callbacks of 512 frames at 48 kHz.
#include "Features/AppVolume/EqualizerPresets.h"
#include "Features/AppVolume/ProcessTapIO.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace vellomira {
namespace {

namespace eq = AppVolumeEqualizer;

constexpr std::size_t frames = 512;
constexpr double sampleRate = 48000;
// Seconds of audio per callback: the rate counter then reads as "times faster than real time".
constexpr double audioSeconds = frames / sampleRate;

std::vector<float> music() {
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto t = static_cast<float>(i);
        samples[2 * i] = 0.4f * std::sin(0.031f * t) + 0.1f * std::sin(0.57f * t);
        samples[2 * i + 1] = 0.4f * std::sin(0.029f * t) + 0.1f * std::sin(0.61f * t);
    }
    return samples;
}

std::uint32_t bytes(const std::vector<float>& samples) {
    return static_cast<std::uint32_t>(samples.size() * sizeof(float));
}

// Two stereo output devices.
struct Outputs {
    std::vector<float> first = std::vector<float>(2 * frames);
    std::vector<float> second = std::vector<float>(2 * frames);
    AudioBuffer buffers[2] = {{2, bytes(first), first.data()}, {2, bytes(second), second.data()}};
};

const std::vector<std::uint8_t> twoStereoDevices = ProcessTapIO::roles({2, 2});

void setRate(benchmark::State& state) {
    state.counters["x_realtime"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The block as the tap runs it. With `ramping`, the target flips every callback, so the
// gain ramps through every frame.
void runBlock(benchmark::State& state, const eq::Bank& bank, bool ramping) {
    ProcessTapIO::Shared shared;
    shared.target.store(0.8f);
    shared.equalizer.publish(bank);
    ProcessTapIO block(shared, twoStereoDevices, 0.8f, ProcessTapIO::rampStep(sampleRate));
    const std::vector<float> input = music();
    const AudioBuffer in[] = {{2, bytes(input), const_cast<float*>(input.data())}};
    Outputs out;
    bool high = false;
    for (auto _ : state) {
        if (ramping) {
            shared.target.store(high ? 0.9f : 0.3f, std::memory_order_relaxed);
            high = !high;
        }
        block(in, out.buffers);
        benchmark::DoNotOptimize(out.first.data());
        benchmark::DoNotOptimize(out.second.data());
        benchmark::ClobberMemory();
    }
    setRate(state);
}

// The same formula written plainly: the cascade over the left channel, then over the right
// (in place, on a copy of the input), then every output buffer frame by frame and channel by
// channel, each ramping from the stored gain.
void scalarChain(benchmark::State& state) {
    const eq::Bank bank = eq::bank(EqualizerPresets::all().front().bands, sampleRate);
    const std::vector<float> input = music();
    std::vector<float> work(input.size());
    double equalizerState[eq::stateCount] = {};
    Outputs out;
    const float step = ProcessTapIO::rampStep(sampleRate);
    float current = 0.8f;
    bool high = false;
    for (auto _ : state) {
        const float target = high ? 0.9f : 0.3f;
        high = !high;
        std::memcpy(work.data(), input.data(), input.size() * sizeof(float));
        ProcessTapIO::equalize(work.data(), frames, 2, bank.data(), equalizerState, eq::bandCount);
        ProcessTapIO::equalize(work.data() + 1, frames, 2, bank.data(), equalizerState + 20,
                               eq::bandCount);
        std::size_t channel = 0;
        float g = current;
        for (const AudioBuffer& buffer : out.buffers) {
            auto* samples = static_cast<float*>(buffer.data);
            const std::size_t n = buffer.numberChannels;
            g = current;
            for (std::size_t i = 0; i < frames; ++i) {
                const float x = work[2 * i];
                const float y = work[2 * i + 1];
                if (g < target) {
                    g = g + step < target ? g + step : target;
                } else {
                    g = target <= g - step ? g - step : target;
                }
                const float m = (x + y) * 0.5f;
                for (std::size_t j = 0; j < n; ++j) {
                    const std::uint8_t role = channel + j < twoStereoDevices.size()
                                                  ? twoStereoDevices[channel + j]
                                                  : ProcessTapIO::silentRole;
                    const float source = role == 0 ? x : role == 1 ? y : role == 3 ? m : 0.0f;
                    const float v = g * source;
                    samples[i * n + j] =
                        std::isfinite(v) ? std::min(std::max(v, -1.0f), 1.0f) : 0.0f;
                }
            }
            channel += n;
        }
        current = g;
        benchmark::DoNotOptimize(out.first.data());
        benchmark::DoNotOptimize(out.second.data());
        benchmark::ClobberMemory();
    }
    setRate(state);
}

void plainCopyWithGain(benchmark::State& state) {
    const std::vector<float> input = music();
    Outputs out;
    float gain = 0.8f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gain);
        for (const AudioBuffer& buffer : out.buffers) {
            auto* samples = static_cast<float*>(buffer.data);
            for (std::size_t i = 0; i < input.size(); ++i) {
                samples[i] = gain * input[i];
            }
        }
        benchmark::DoNotOptimize(out.first.data());
        benchmark::DoNotOptimize(out.second.data());
        benchmark::ClobberMemory();
    }
    setRate(state);
}

void BM_StereoChain_Block(benchmark::State& state) {
    runBlock(state, eq::bank(EqualizerPresets::all().front().bands, sampleRate), true);
}
void BM_StereoChain_ScalarBaseline(benchmark::State& state) {
    scalarChain(state);
}
void BM_EqualizerOff_Block(benchmark::State& state) {
    runBlock(state, eq::bank(eq::flat(), sampleRate), false);
}
void BM_EqualizerOff_BlockRamping(benchmark::State& state) {
    runBlock(state, eq::bank(eq::flat(), sampleRate), true);
}
void BM_EqualizerOff_PlainCopyWithGain(benchmark::State& state) {
    plainCopyWithGain(state);
}

BENCHMARK(BM_StereoChain_Block);
BENCHMARK(BM_StereoChain_ScalarBaseline);
BENCHMARK(BM_EqualizerOff_Block);
BENCHMARK(BM_EqualizerOff_BlockRamping);
BENCHMARK(BM_EqualizerOff_PlainCopyWithGain);

} // namespace
} // namespace vellomira

BENCHMARK_MAIN();
