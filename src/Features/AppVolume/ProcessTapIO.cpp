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

void cascade(float* samples, std::size_t count, std::size_t stride, const double* bank,
             double* state, std::size_t bandCount) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        double x = static_cast<double>(samples[i * stride]);
        for (std::size_t j = 0; j < bandCount; ++j) {
            const double* c = bank + 1 + 5 * j;
            const double y = c[0] * x + state[2 * j];
            state[2 * j] = state[2 * j + 1] + (c[1] * x - c[3] * y);
            state[2 * j + 1] = c[2] * x - c[4] * y;
            x = y;
        }
        samples[i * stride] = static_cast<float>(x);
    }
}

// Both channels from the input (read with `stride`) into contiguous scratch.
void cascadeStereo(const float* left, const float* right, std::size_t stride, float* outLeft,
                   float* outRight, std::size_t count, const double* bank, double* leftState,
                   double* rightState) noexcept {
    Pair b0[bands], b1[bands], b2[bands], a1[bands], a2[bands], z1[bands], z2[bands];
    for (std::size_t j = 0; j < bands; ++j) {
        const double* c = bank + 1 + 5 * j;
        b0[j] = Pair{c[0], c[0]};
        b1[j] = Pair{c[1], c[1]};
        b2[j] = Pair{c[2], c[2]};
        a1[j] = Pair{c[3], c[3]};
        a2[j] = Pair{c[4], c[4]};
        z1[j] = Pair{leftState[2 * j], rightState[2 * j]};
        z2[j] = Pair{leftState[2 * j + 1], rightState[2 * j + 1]};
    }
    for (std::size_t i = 0; i < count; ++i) {
        Pair x = {static_cast<double>(left[i * stride]), static_cast<double>(right[i * stride])};
        for (std::size_t j = 0; j < bands; ++j) {
            const Pair y = b0[j] * x + z1[j];
            z1[j] = z2[j] + (b1[j] * x - a1[j] * y);
            z2[j] = b2[j] * x - a2[j] * y;
            x = y;
        }
        outLeft[i] = static_cast<float>(x[0]);
        outRight[i] = static_cast<float>(x[1]);
    }
    for (std::size_t j = 0; j < bands; ++j) {
        leftState[2 * j] = z1[j][0];
        rightState[2 * j] = z1[j][1];
        leftState[2 * j + 1] = z2[j][0];
        rightState[2 * j + 1] = z2[j][1];
    }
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
      step_(step), threshold_(threshold), equalizer_(equalizer), scratch_(5 * chunkFrames, 0.0f) {
    left_ = scratch_.data();
    right_ = left_ + chunkFrames;
    mono_ = right_ + chunkFrames;
    gains_ = mono_ + chunkFrames;
    silence_ = gains_ + chunkFrames;
}

void ProcessTapIO::equalize(float* samples, std::size_t count, std::size_t stride,
                            const double* bank, double* state, std::size_t bandCount) noexcept {
    cascade(samples, count, stride, bank, state, bandCount);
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

std::uint8_t ProcessTapIO::role(std::size_t channel) const noexcept {
    return channel < roles_.size() ? roles_[channel] : silentRole;
}

float ProcessTapIO::ramp(float gain, float target, std::size_t count) noexcept {
    std::size_t i = 0;
    // Once the gain reaches the target it stays there, so the rest is a fill.
    for (; i < count && gain != target; ++i) {
        if (gain < target) {
            gain = gain + step_ < target ? gain + step_ : target;
        } else {
            gain = target <= gain - step_ ? gain - step_ : target;
        }
        gains_[i] = gain;
    }
    std::fill(gains_ + i, gains_ + count, gain);
    return gain;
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
    bool needsMono = false;
    std::size_t channel = 0;
    for (const AudioBuffer& buffer : output) {
        const std::size_t n = buffer.numberChannels;
        if (buffer.data != nullptr && n != 0) {
            const std::size_t frames = writableFrames(buffer, in.frames);
            longest = std::max(longest, frames);
            lastFrames = frames;
            for (std::size_t j = 0; j < n; ++j) {
                needsMono = needsMono || role(channel + j) == monoRole;
            }
        }
        // A buffer without data still owns its device's channels: the roles of the devices
        // after it must not shift onto the wrong channels.
        channel += n;
    }

    const bool listening = heard_.load(std::memory_order_relaxed) == 0;
    float peak = 0;
    float gain = gain_;
    float endGain = gain_;
    // The equaliser's state follows every input frame, also those no output plays.
    const std::size_t frames = equalizerOn ? in.frames : longest;
    for (std::size_t first = 0; first < frames; first += chunkFrames) {
        const std::size_t count = std::min(chunkFrames, frames - first);
        const float* left;
        const float* right;
        if (equalizerOn) {
            if (stereo) {
                cascadeStereo(in.left + first * in.stride, in.right + first * in.stride, in.stride,
                              left_, right_, count, bank, state, state + channelState);
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    left_[i] = in.left[(first + i) * in.stride];
                }
                cascade(left_, count, 1, bank, state, bands);
            }
            left = left_;
            right = stereo ? right_ : left_;
        } else if (in.stride == 1) {
            left = in.left + first;
            right = in.right + first;
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                left_[i] = in.left[(first + i) * in.stride];
                right_[i] = in.right[(first + i) * in.stride];
            }
            left = left_;
            right = right_;
        }
        if (first >= longest) {
            continue;
        }

        const std::size_t played = std::min(count, longest - first);
        if (needsMono) {
            for (std::size_t i = 0; i < played; ++i) {
                mono_[i] = (left[i] + right[i]) * 0.5f;
            }
        }
        gain = ramp(gain, target, played);
        if (lastFrames > first && lastFrames <= first + played) {
            endGain = gains_[lastFrames - first - 1];
        }
        if (listening) {
            for (std::size_t i = 0; i < played; ++i) {
                peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
            }
        }

        channel = 0;
        for (const AudioBuffer& buffer : output) {
            const std::size_t n = buffer.numberChannels;
            const std::size_t bufferFrames = writableFrames(buffer, in.frames);
            if (bufferFrames > first) {
                const std::size_t written = std::min(played, bufferFrames - first);
                float* out = static_cast<float*>(buffer.data) + first * n;
                for (std::size_t j = 0; j < n; ++j) {
                    const float* from = silence_;
                    switch (role(channel + j)) {
                    case leftRole:
                        from = left;
                        break;
                    case rightRole:
                        from = right;
                        break;
                    case monoRole:
                        from = mono_;
                        break;
                    default:
                        break;
                    }
                    for (std::size_t i = 0; i < written; ++i) {
                        out[i * n + j] = limited(gains_[i] * from[i]);
                    }
                }
            }
            channel += n;
        }
    }

    for (const AudioBuffer& buffer : output) {
        const std::size_t n = buffer.numberChannels;
        zeroBytes(buffer, writableFrames(buffer, in.frames) * n * sizeof(float));
    }
    gain_ = endGain;
    if (peak > threshold_) {
        heard_.store(1, std::memory_order_relaxed);
    }
}

} // namespace vellomira
