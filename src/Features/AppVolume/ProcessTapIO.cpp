#include "Features/AppVolume/ProcessTapIO.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace vellomira {

namespace {

constexpr std::size_t bands = AppVolumeEqualizer::bandCount;
constexpr std::size_t channelState = 2 * bands;

// Two doubles processed together: the left and the right channel run through the same
// sections side by side, each lane exactly the scalar formula.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

// The cascade over one channel, read with `inStride` and written with `outStride`.
void cascade(const float* in, std::size_t inStride, float* out, std::size_t outStride,
             std::size_t count, const double* bank, double* state, std::size_t bandCount) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        double x = static_cast<double>(in[i * inStride]);
        for (std::size_t j = 0; j < bandCount; ++j) {
            const double* c = bank + 1 + 5 * j;
            const double y = c[0] * x + state[2 * j];
            state[2 * j] = state[2 * j + 1] + (c[1] * x - c[3] * y);
            state[2 * j + 1] = c[2] * x - c[4] * y;
            x = y;
        }
        out[i * outStride] = static_cast<float>(x);
    }
}

// One section for both channels.
struct Section {
    Pair b0, b1, b2, a1, a2, z1, z2;

    Pair operator()(Pair x) noexcept {
        const Pair y = b0 * x + z1;
        z1 = z2 + (b1 * x - a1 * y);
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Both channels, read with `stride`, into interleaved pairs.
//
// Each section depends on the one before it in the same frame, so running the ten sections of
// one frame in turn is a chain of latencies. The sections are skewed instead: step t runs
// section j on frame t - j, so the ten section steps of one iteration are independent of each
// other and only depend on the previous iteration. Every frame still goes through the same
// operations in the same order, so the result is bit for bit the plain cascade's.
//
// `perFrame(t)` runs once for every frame t, inside the same loop: independent work such as the
// gain ramp then fills the gaps of the cascade instead of adding its own chain of latencies.
template <typename PerFrame>
void cascadeStereo(const float* left, const float* right, std::size_t stride, float* pairs,
                   std::size_t count, const double* bank, double* leftState, double* rightState,
                   PerFrame&& perFrame) noexcept {
    Section sections[bands];
    for (std::size_t j = 0; j < bands; ++j) {
        const double* c = bank + 1 + 5 * j;
        sections[j] = {Pair{c[0], c[0]},
                       Pair{c[1], c[1]},
                       Pair{c[2], c[2]},
                       Pair{c[3], c[3]},
                       Pair{c[4], c[4]},
                       Pair{leftState[2 * j], rightState[2 * j]},
                       Pair{leftState[2 * j + 1], rightState[2 * j + 1]}};
    }
    // waiting[j]: the output of section j - 1 that section j takes next.
    Pair waiting[bands] = {};
    const auto input = [&](std::size_t frame) {
        return Pair{static_cast<double>(left[frame * stride]),
                    static_cast<double>(right[frame * stride])};
    };
    const auto output = [&](std::size_t frame, Pair y) {
        pairs[2 * frame] = static_cast<float>(y[0]);
        pairs[2 * frame + 1] = static_cast<float>(y[1]);
    };
    // Filling and draining the skew: only the sections with a frame in range run.
    const auto partial = [&](std::size_t t) {
        if (t < count) {
            perFrame(t);
        }
        for (std::size_t j = bands; j-- > 0;) {
            if (t < j || t - j >= count) {
                continue;
            }
            const Pair y = sections[j](j == 0 ? input(t) : waiting[j]);
            if (j + 1 == bands) {
                output(t - j, y);
            } else {
                waiting[j + 1] = y;
            }
        }
    };
    const std::size_t steps = count + bands - 1;
    std::size_t t = 0;
    for (; t < std::min(bands - 1, steps); ++t) {
        partial(t);
    }
    for (; t < count; ++t) {
        // Last section first: each takes its input before the section ahead replaces it.
        output(t - (bands - 1), sections[bands - 1](waiting[bands - 1]));
        for (std::size_t j = bands - 1; j-- > 1;) {
            waiting[j + 1] = sections[j](waiting[j]);
        }
        waiting[1] = sections[0](input(t));
        perFrame(t);
    }
    for (; t < steps; ++t) {
        partial(t);
    }
    for (std::size_t j = 0; j < bands; ++j) {
        leftState[2 * j] = sections[j].z1[0];
        rightState[2 * j] = sections[j].z1[1];
        leftState[2 * j + 1] = sections[j].z2[0];
        rightState[2 * j + 1] = sections[j].z2[1];
    }
}

// One frame of the ramp: the gain moves by at most `step` toward the target and never passes
// it.
inline float nextGain(float gain, float target, float step) noexcept {
    if (gain < target) {
        return gain + step < target ? gain + step : target;
    }
    return target <= gain - step ? gain - step : target;
}

// An unstable or poisoned filter would stay silent for good; starting it afresh recovers.
void resetIfNotFinite(double* state, std::size_t count) noexcept {
    const bool finite =
        std::all_of(state, state + count, [](double value) { return std::isfinite(value); });
    if (!finite) {
        std::fill(state, state + count, 0.0);
    }
}

// The written sample: clamped to -1..1, and 0 for an infinite or NaN product.
inline float limited(float value) noexcept {
    const float clamped = std::min(std::max(value, -1.0f), 1.0f);
    return std::fabs(value) <= FLT_MAX ? clamped : 0.0f;
}

// The largest sample magnitude that `gain` scales to at most 1 and that two of can be added
// without overflow; negative, which no sample is within, when the gain is not finite.
// Multiplication rounds monotonically, so every sample within it gives a product that needs no
// clamping.
float unclampedBound(float gain) noexcept {
    const float magnitude = std::fabs(gain);
    if (!(magnitude <= FLT_MAX)) {
        return -1;
    }
    float bound = magnitude == 0 ? FLT_MAX : 1 / magnitude;
    while (bound * magnitude > 1) {
        bound = std::nextafter(bound, 0.0f);
    }
    return std::min(bound, FLT_MAX / 2);
}

// Four floats at a time: the loops below are reductions and interleaved scalings that the
// compiler does not vectorise on its own without giving up IEEE semantics.
using Floats = float __attribute__((vector_size(4 * sizeof(float))));
using Mask = std::int32_t __attribute__((vector_size(4 * sizeof(float))));

inline Floats load(const float* at) noexcept {
    Floats value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void store(float* at, Floats value) noexcept {
    std::memcpy(at, &value, sizeof value);
}

inline Floats magnitude(Floats value) noexcept {
    return reinterpret_cast<Floats>(reinterpret_cast<Mask>(value) & 0x7fffffff);
}

// Every sample's magnitude is at most `bound` (NaN never is).
bool allWithin(const float* samples, std::size_t count, float bound) noexcept {
    const Floats limit = {bound, bound, bound, bound};
    Mask within = {-1, -1, -1, -1};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        within &= magnitude(load(samples + i)) <= limit;
    }
    bool result = (within[0] & within[1] & within[2] & within[3]) != 0;
    for (; i < count; ++i) {
        result = result && std::fabs(samples[i]) <= bound;
    }
    return result;
}

// The largest magnitude; a NaN sample does not count.
float peakOf(const float* samples, std::size_t count) noexcept {
    Floats peaks = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const Floats value = magnitude(load(samples + i));
        peaks = value > peaks ? value : peaks;
    }
    float peak = std::max({peaks[0], peaks[1], peaks[2], peaks[3]});
    for (; i < count; ++i) {
        const float value = std::fabs(samples[i]);
        peak = value > peak ? value : peak;
    }
    return peak;
}

// out = gain times samples, telling whether every sample was within `bound`: the check rides
// along with the scaling, so the samples are read once.
bool scaleWithin(float* out, const float* samples, std::size_t count, float gain,
                 float bound) noexcept {
    const Floats gains = {gain, gain, gain, gain};
    const Floats limit = {bound, bound, bound, bound};
    Mask within = {-1, -1, -1, -1};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const Floats value = load(samples + i);
        store(out + i, gains * value);
        within &= magnitude(value) <= limit;
    }
    bool result = (within[0] & within[1] & within[2] & within[3]) != 0;
    for (; i < count; ++i) {
        out[i] = gain * samples[i];
        result = result && std::fabs(samples[i]) <= bound;
    }
    return result;
}

// out = gains of each frame times the interleaved pairs, for products known to need no clamp.
void scalePairs(float* out, const float* pairs, const float* gains, std::size_t frames) noexcept {
    std::size_t i = 0;
    for (; i + 2 <= frames; i += 2) {
        const Floats frameGains = {gains[i], gains[i], gains[i + 1], gains[i + 1]};
        store(out + 2 * i, frameGains * load(pairs + 2 * i));
    }
    for (; i < frames; ++i) {
        out[2 * i] = gains[i] * pairs[2 * i];
        out[2 * i + 1] = gains[i] * pairs[2 * i + 1];
    }
}

void zeroBytes(const AudioBuffer& buffer, std::size_t fromByte) noexcept {
    if (buffer.data != nullptr && fromByte < buffer.dataByteSize) {
        std::memset(static_cast<char*>(buffer.data) + fromByte, 0, buffer.dataByteSize - fromByte);
    }
}

// Frames of an output buffer the block writes: as many as it holds, at most `frames`.
std::size_t writableFrames(const AudioBuffer& buffer, std::size_t frames) noexcept {
    if (buffer.data == nullptr || buffer.numberChannels == 0) {
        return 0;
    }
    return std::min<std::size_t>(buffer.dataByteSize / (sizeof(float) * buffer.numberChannels),
                                 frames);
}

} // namespace

ProcessTapIO::ProcessTapIO(std::atomic<float>& target, std::atomic<std::uint32_t>& heard,
                           std::span<const std::uint8_t> roles, float initial, float step,
                           float threshold, EqualizerMemory& equalizer)
    : target_(target), heard_(heard), roles_(roles.begin(), roles.end()), gain_(initial),
      step_(step), threshold_(threshold), equalizer_(equalizer), scratch_(3 * chunkFrames, 0.0f) {
    pairs_ = scratch_.data();
    gains_ = pairs_ + 2 * chunkFrames;
}

void ProcessTapIO::equalize(float* samples, std::size_t count, std::size_t stride,
                            const double* bank, double* state, std::size_t bandCount) noexcept {
    cascade(samples, stride, samples, stride, count, bank, state, bandCount);
    resetIfNotFinite(state, 2 * bandCount);
}

std::vector<std::uint8_t> ProcessTapIO::roles(const std::vector<int>& deviceChannels) {
    std::vector<std::uint8_t> result;
    for (const int channels : deviceChannels) {
        if (channels == 1) {
            result.push_back(monoRole);
        } else if (channels >= 2) {
            result.push_back(leftRole);
            result.push_back(rightRole);
            result.insert(result.end(), static_cast<std::size_t>(channels - 2), silentRole);
        }
    }
    return result;
}

float ProcessTapIO::rampStep(double sampleRate) {
    const double rate = sampleRate > 8000 ? sampleRate : 8000;
    return static_cast<float>(1 / (rate * 0.03));
}

bool ProcessTapIO::source(std::span<const AudioBuffer> input, Source& result) noexcept {
    if (input.empty()) {
        return false;
    }
    const AudioBuffer& last = input.back();
    const std::size_t channels = last.numberChannels;
    if (last.data == nullptr || channels == 0) {
        return false;
    }
    const auto* samples = static_cast<const float*>(last.data);
    if (channels >= 2) {
        result = {samples + channels - 2, samples + channels - 1, channels,
                  last.dataByteSize / (sizeof(float) * channels)};
        return true;
    }
    // Mono: a mono buffer just before this one is the left channel.
    result = {samples, samples, 1, last.dataByteSize / sizeof(float)};
    if (input.size() >= 2) {
        const AudioBuffer& previous = input[input.size() - 2];
        if (previous.numberChannels == 1 && previous.data != nullptr) {
            result.left = static_cast<const float*>(previous.data);
            // Reading past the shorter of the two would leave its buffer.
            result.frames =
                std::min<std::size_t>(result.frames, previous.dataByteSize / sizeof(float));
        }
    }
    return true;
}

float ProcessTapIO::ramp(float gain, float target, std::size_t count) noexcept {
    // Locals: stores through gains_ could otherwise alias the members and force reloads.
    float* const gains = gains_;
    const float step = step_;
    // Once at the target the gain stays there, and the rest is a fill.
    std::size_t i = 0;
    for (; i < count && gain != target; ++i) {
        gain = nextGain(gain, target, step);
        gains[i] = gain;
    }
    std::fill(gains + i, gains + count, gain);
    return gain;
}

void ProcessTapIO::write(Pass& pass, float* out, std::size_t channels, std::size_t firstChannel,
                         std::size_t count) const noexcept {
    using Clamping = Pass::Clamping;
    const float* pairs = pass.pairs;
    const float* gains = pass.gains;
    const auto gainOf = [&](std::size_t frame) {
        return gains == nullptr ? pass.gain : gains[frame];
    };
    const auto clampingNeeded = [&] {
        if (pass.clamping == Clamping::unknown) {
            pass.clamping = allWithin(pairs, 2 * pass.frames, pass.bound) ? Clamping::unneeded
                                                                          : Clamping::needed;
        }
        return pass.clamping == Clamping::needed;
    };
    const std::uint8_t first = role(firstChannel);
    if (channels == 2 && first == leftRole && role(firstChannel + 1) == rightRole) {
        if (gains == nullptr && pass.clamping != Clamping::needed) {
            if (pass.clamping == Clamping::unneeded) {
                for (std::size_t k = 0; k < 2 * count; ++k) {
                    out[k] = pass.gain * pairs[k];
                }
                return;
            }
            const bool within = scaleWithin(out, pairs, 2 * count, pass.gain, pass.bound);
            if (count == pass.frames) {
                pass.clamping = within ? Clamping::unneeded : Clamping::needed;
            }
            if (within) {
                return;
            }
        } else if (gains != nullptr && !clampingNeeded()) {
            scalePairs(out, pairs, gains, count);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] = limited(gainOf(i) * pairs[2 * i]);
            out[2 * i + 1] = limited(gainOf(i) * pairs[2 * i + 1]);
        }
        return;
    }
    if (channels == 1 && first == monoRole) {
        const bool clamp = clampingNeeded();
        for (std::size_t i = 0; i < count; ++i) {
            const float product = gainOf(i) * ((pairs[2 * i] + pairs[2 * i + 1]) * 0.5f);
            out[i] = clamp ? limited(product) : product;
        }
        return;
    }
    for (std::size_t j = 0; j < channels; ++j) {
        const std::uint8_t channelRole = role(firstChannel + j);
        for (std::size_t i = 0; i < count; ++i) {
            const float x = pairs[2 * i];
            const float y = pairs[2 * i + 1];
            const float sample = channelRole == leftRole    ? x
                                 : channelRole == rightRole ? y
                                 : channelRole == monoRole  ? (x + y) * 0.5f
                                                            : 0.0f;
            out[i * channels + j] = limited(gainOf(i) * sample);
        }
    }
}

void ProcessTapIO::operator()(std::span<const AudioBuffer> input,
                              std::span<const AudioBuffer> output) noexcept {
    Source in;
    if (!source(input, in)) {
        for (const AudioBuffer& buffer : output) {
            zeroBytes(buffer, 0);
        }
        return;
    }
    const bool stereo = in.left != in.right;

    equalizer_.takeLatest();
    const double* bank = equalizer_.bankInUse();
    const bool equalizerOn = bank[0] != 0;
    double* state = equalizer_.state();
    if (equalizerOn && equalizerOff_) {
        std::fill(state, state + AppVolumeEqualizer::stateCount, 0.0);
    }
    equalizerOff_ = !equalizerOn;

    const float target = target_.load(std::memory_order_relaxed);

    // Every written buffer ramps from the same start over its own length, so one gain curve
    // serves them all; the stored gain is where the last written buffer ends.
    std::size_t longest = 0;
    std::size_t lastFrames = 0;
    for (const AudioBuffer& buffer : output) {
        if (buffer.data != nullptr && buffer.numberChannels != 0) {
            lastFrames = writableFrames(buffer, in.frames);
            longest = std::max(longest, lastFrames);
        }
    }

    const bool listening = heard_.load(std::memory_order_relaxed) == 0;
    float peak = 0;
    float boundGain = std::nanf("");
    float bound = -1;
    float gain = gain_;
    float endGain = gain_;
    // The equaliser's state follows every input frame, also those no output plays.
    const std::size_t frames = equalizerOn ? in.frames : longest;
    for (std::size_t first = 0; first < frames; first += chunkFrames) {
        const std::size_t count = std::min(chunkFrames, frames - first);
        const float* left = in.left + first * in.stride;
        const float* right = in.right + first * in.stride;
        const float* pairs = pairs_;
        const std::size_t played = first < longest ? std::min(count, longest - first) : 0;
        const float* gains = nullptr;
        if (equalizerOn && stereo) {
            if (gain != target && played > 0) {
                float* const ramped = gains_;
                const float step = step_;
                cascadeStereo(left, right, in.stride, pairs_, count, bank, state,
                              state + channelState, [&](std::size_t t) {
                                  if (t < played) {
                                      gain = nextGain(gain, target, step);
                                      ramped[t] = gain;
                                  }
                              });
                gains = gains_;
            } else {
                cascadeStereo(left, right, in.stride, pairs_, count, bank, state,
                              state + channelState, [](std::size_t) {});
            }
        } else if (equalizerOn) {
            cascade(left, in.stride, pairs_, 2, count, bank, state, bands);
            for (std::size_t i = 0; i < count; ++i) {
                pairs_[2 * i + 1] = pairs_[2 * i];
            }
        } else if (in.stride == 2 && right == left + 1) {
            // Interleaved stereo input already is pairs.
            pairs = left;
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                pairs_[2 * i] = left[i * in.stride];
                pairs_[2 * i + 1] = right[i * in.stride];
            }
        }
        if (first >= longest) {
            continue;
        }

        if (gains == nullptr && gain != target) {
            gain = ramp(gain, target, played);
            gains = gains_;
        }
        if (lastFrames > first && lastFrames <= first + played) {
            endGain = gains == nullptr ? gain : gains_[lastFrames - first - 1];
        }
        if (listening) {
            peak = std::max(peak, peakOf(pairs, 2 * played));
        }
        // A ramp is monotonic, so its largest gain is at one of its ends.
        const float largestGain =
            gains == nullptr ? gain : std::max(std::fabs(gains[0]), std::fabs(gain));
        if (largestGain != boundGain) {
            boundGain = largestGain;
            bound = unclampedBound(largestGain);
        }
        Pass pass{pairs, played, gains, gain, bound};

        std::size_t channel = 0;
        for (const AudioBuffer& buffer : output) {
            const std::size_t bufferFrames = writableFrames(buffer, in.frames);
            if (bufferFrames > first) {
                write(pass, static_cast<float*>(buffer.data) + first * buffer.numberChannels,
                      buffer.numberChannels, channel, std::min(played, bufferFrames - first));
            }
            // A buffer without data still owns its device's channels: the roles of the devices
            // after it must not shift onto the wrong channels.
            channel += buffer.numberChannels;
        }
    }

    if (equalizerOn) {
        // Once per callback, as the cascade over the whole callback would: a reset between
        // passes would let the poisoned frames of this callback through the next pass.
        resetIfNotFinite(state, channelState);
        if (stereo) {
            resetIfNotFinite(state + channelState, channelState);
        }
    }

    for (const AudioBuffer& buffer : output) {
        zeroBytes(buffer,
                  writableFrames(buffer, in.frames) * buffer.numberChannels * sizeof(float));
    }
    gain_ = endGain;
    if (peak > threshold_) {
        heard_.store(1, std::memory_order_relaxed);
    }
}

} // namespace vellomira
