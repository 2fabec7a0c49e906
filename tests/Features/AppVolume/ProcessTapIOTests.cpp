#include "Features/AppVolume/ProcessTapIO.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>

namespace vellomira {
namespace {

namespace eq = AppVolumeEqualizer;

// Interleaved samples and the buffer that describes them.
struct Buffer {
    std::vector<float> samples;
    std::uint32_t channels = 1;

    Buffer(std::size_t frames, std::uint32_t channelCount, float fill = 0.0f)
        : samples(frames * channelCount, fill), channels(channelCount) {}

    AudioBuffer describe() {
        return {channels, static_cast<std::uint32_t>(samples.size() * sizeof(float)),
                samples.data()};
    }
    float at(std::size_t frame, std::size_t channel = 0) const {
        return samples[frame * channels + channel];
    }
    std::size_t frames() const { return samples.size() / channels; }
};

std::vector<AudioBuffer> describe(std::vector<Buffer>& buffers) {
    std::vector<AudioBuffer> result;
    for (auto& buffer : buffers) {
        result.push_back(buffer.describe());
    }
    return result;
}

// A tap's shared memory and its block.
struct Tap {
    ProcessTapIO::Shared shared;
    ProcessTapIO block;

    explicit Tap(std::vector<std::uint8_t> roles, float gain = 1.0f, float step = 1.0f / 1440)
        : block(shared, roles, gain, step) {
        shared.target.store(gain);
    }

    void run(std::vector<Buffer>& input, std::vector<Buffer>& output) {
        const auto in = describe(input);
        const auto out = describe(output);
        block(in, out);
    }
};

std::vector<float> ramp(std::size_t frames, std::uint32_t channels, float scale = 0.01f) {
    std::vector<float> samples(frames * channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] =
            scale * std::sin(0.05f * static_cast<float>(i)) * (1 + static_cast<float>(i % 7));
    }
    return samples;
}

TEST(ProcessTapIOTest, RolesAndRampStep) {
    EXPECT_EQ(ProcessTapIO::roles({2, 1}), (std::vector<std::uint8_t>{0, 1, 3}));
    EXPECT_EQ(ProcessTapIO::roles({4}), (std::vector<std::uint8_t>{0, 1, 2, 2}));
    EXPECT_EQ(ProcessTapIO::roles({1, 0, 2}), (std::vector<std::uint8_t>{3, 0, 1}));
    EXPECT_EQ(ProcessTapIO::rampStep(48000), static_cast<float>(1.0 / 1440));
    EXPECT_EQ(ProcessTapIO::rampStep(4000), static_cast<float>(1.0 / 240));
    EXPECT_EQ(ProcessTapIO::rampStep(std::nan("")), static_cast<float>(1.0 / 240));
}

TEST(ProcessTapIOTest, GainRampsToTargetWithoutPassingIt) {
    Tap tap({0, 1}, 1.0f, ProcessTapIO::rampStep(48000));
    tap.shared.target.store(0.25f);
    std::vector<float> gains;
    for (int callback = 0; callback < 6; ++callback) {
        std::vector<Buffer> input{Buffer(256, 2, 0.5f)};
        std::vector<Buffer> output{Buffer(256, 2)};
        tap.run(input, output);
        for (std::size_t i = 0; i < 256; ++i) {
            gains.push_back(output[0].at(i, 1) / 0.5f);
        }
    }
    EXPECT_LT(gains.front(), 1.0f);
    for (std::size_t i = 1; i < gains.size(); ++i) {
        ASSERT_LE(gains[i], gains[i - 1]) << i;
        ASSERT_GE(gains[i], 0.25f) << i;
    }
    const auto reached = std::find(gains.begin(), gains.end(), 0.25f) - gains.begin();
    EXPECT_NEAR(static_cast<double>(reached), 1080.0, 2.0);
    EXPECT_EQ(tap.block.currentGain(), 0.25f);
}

TEST(ProcessTapIOTest, EveryOutputRampsFromTheSameStartAndTheLastSetsTheGain) {
    Tap tap({0, 1, 0, 1}, 0.0f, 0.001f);
    tap.shared.target.store(1.0f);
    std::vector<Buffer> input{Buffer(512, 2, 0.5f)};
    std::vector<Buffer> output{Buffer(256, 2), Buffer(512, 2)};
    tap.run(input, output);
    for (std::size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(output[0].at(i), output[1].at(i)) << i;
    }
    EXPECT_GT(output[1].at(511), output[0].at(255));
    EXPECT_EQ(tap.block.currentGain(), output[1].at(511) / 0.5f);

    // Shorter last buffer: the stored gain is where it ends.
    Tap shortLast({0, 1, 0, 1}, 0.0f, 0.001f);
    shortLast.shared.target.store(1.0f);
    std::vector<Buffer> swapped{Buffer(512, 2), Buffer(256, 2)};
    shortLast.run(input, swapped);
    EXPECT_EQ(shortLast.block.currentGain(), swapped[1].at(255) / 0.5f);
}

TEST(ProcessTapIOTest, FramesWithoutInputAreSilenceNotStale) {
    Tap tap({0, 1});
    std::vector<Buffer> input{Buffer(256, 2, 0.5f)};
    std::vector<Buffer> output{Buffer(512, 2, 0.75f)};
    tap.run(input, output);
    EXPECT_EQ(output[0].at(255, 1), 0.5f);
    for (std::size_t i = 256; i < 512; ++i) {
        ASSERT_EQ(output[0].at(i, 0), 0.0f) << i;
        ASSERT_EQ(output[0].at(i, 1), 0.0f) << i;
    }
}

TEST(ProcessTapIOTest, UnusableInputSilencesEveryOutput) {
    float stale[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const auto unusable = [&](std::vector<AudioBuffer> input) {
        std::fill(std::begin(stale), std::end(stale), 0.5f);
        Tap tap({0, 1});
        const AudioBuffer out{2, sizeof stale, stale};
        tap.block(input, std::span(&out, 1));
        return std::all_of(std::begin(stale), std::end(stale), [](float s) { return s == 0; }) &&
               tap.block.currentGain() == 1.0f && tap.shared.heard.load() == 0;
    };
    float samples[4] = {1, 1, 1, 1};
    EXPECT_TRUE(unusable({}));
    EXPECT_TRUE(unusable({{2, sizeof samples, nullptr}}));
    EXPECT_TRUE(unusable({{0, sizeof samples, samples}}));
}

TEST(ProcessTapIOTest, WrittenSamplesAreClampedAndFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float sample;
        float target;
        float written;
    } cases[] = {
        {"above one", 2.0f, 1.0f, 1.0f},
        {"below minus one", -3.0f, 1.0f, -1.0f},
        {"boosted", 0.3f, 4.0f, 1.0f},
        {"inside", -0.25f, 2.0f, -0.5f},
        {"NaN sample", std::nanf(""), 1.0f, 0.0f},
        {"infinite sample", inf, 1.0f, 0.0f},
        {"infinite gain on silence", 0.0f, inf, 0.0f},
    };
    for (const auto& c : cases) {
        Tap tap({0, 1}, c.target);
        std::vector<Buffer> input{Buffer(4, 2, c.sample)};
        std::vector<Buffer> output{Buffer(4, 2)};
        tap.run(input, output);
        EXPECT_EQ(output[0].at(3, 0), c.written) << c.name;
    }
}

TEST(ProcessTapIOTest, SourceChannelsAndRoles) {
    // Four interleaved channels: the last two are left and right.
    Tap wide({0, 1, 3, 2, 2});
    std::vector<Buffer> input{Buffer(8, 4)};
    for (std::size_t i = 0; i < 8; ++i) {
        input[0].samples[i * 4 + 2] = 0.2f;
        input[0].samples[i * 4 + 3] = 0.6f;
    }
    std::vector<Buffer> output{Buffer(8, 4, 9.0f), Buffer(8, 3, 9.0f)};
    wide.run(input, output);
    EXPECT_EQ(output[0].at(7, 0), 0.2f);
    EXPECT_EQ(output[0].at(7, 1), 0.6f);
    EXPECT_EQ(output[0].at(7, 2), (0.2f + 0.6f) * 0.5f);
    EXPECT_EQ(output[0].at(7, 3), 0.0f);
    // Channels past the roles are silent.
    EXPECT_EQ(output[1].at(7, 0), 0.0f);
    EXPECT_EQ(output[1].at(7, 2), 0.0f);
}

TEST(ProcessTapIOTest, OutputWithoutDataStillOwnsItsChannels) {
    // A stereo device then a mono one; the stereo device's buffer has no data this cycle.
    Tap tap(ProcessTapIO::roles({2, 1}));
    std::vector<Buffer> input{Buffer(16, 2)};
    for (std::size_t i = 0; i < 16; ++i) {
        input[0].samples[2 * i] = 0.2f;
        input[0].samples[2 * i + 1] = 0.4f;
    }
    Buffer mono(16, 1);
    const auto in = describe(input);
    const AudioBuffer out[] = {{2, 16 * 2 * sizeof(float), nullptr}, mono.describe()};
    tap.block(in, out);
    EXPECT_FLOAT_EQ(mono.at(15), 0.3f);
}

TEST(ProcessTapIOTest, MonoInputs) {
    // One mono buffer: both sides are the same samples; a mono device gets them back.
    Tap single(ProcessTapIO::roles({1, 2}));
    single.shared.equalizer.publish(eq::bank({6, 0, 0, 0, 0, 6}, 48000));
    std::vector<Buffer> input{Buffer(64, 1)};
    input[0].samples = ramp(64, 1);
    std::vector<Buffer> output{Buffer(64, 1), Buffer(64, 2)};
    single.run(input, output);
    for (std::size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(output[0].at(i), output[1].at(i, 0));
        ASSERT_EQ(output[1].at(i, 0), output[1].at(i, 1));
    }
    const double* state = single.shared.equalizer.state();
    EXPECT_TRUE(std::any_of(state, state + 20, [](double v) { return v != 0; }));
    EXPECT_TRUE(std::all_of(state + 20, state + 40, [](double v) { return v == 0; }));

    // Two mono buffers: left then right, as many frames as the shorter holds.
    Tap pair({0, 1});
    std::vector<Buffer> split{Buffer(100, 1, 0.1f), Buffer(200, 1, 0.2f)};
    std::vector<Buffer> stereo{Buffer(200, 2, 9.0f)};
    pair.run(split, stereo);
    EXPECT_EQ(stereo[0].at(99, 0), 0.1f);
    EXPECT_EQ(stereo[0].at(99, 1), 0.2f);
    EXPECT_EQ(stereo[0].at(100, 1), 0.0f);

    // A previous mono buffer without data: this buffer serves both sides.
    Tap lone({0, 1});
    Buffer right(32, 1, 0.3f);
    const AudioBuffer in[] = {{1, 32 * sizeof(float), nullptr}, right.describe()};
    Buffer out(32, 2);
    const AudioBuffer outs[] = {out.describe()};
    lone.block(in, outs);
    EXPECT_EQ(out.at(31, 0), 0.3f);
    EXPECT_EQ(out.at(31, 1), 0.3f);
}

TEST(ProcessTapIOTest, EqualiserMatchesTheScalarCascadeAndLeavesInputAlone) {
    const eq::Bank bank = eq::bank({5, 4, 3, 1, -1, -1, 1, 3, 4, 5}, 48000);
    Tap tap({0, 1});
    tap.shared.equalizer.publish(bank);
    // Longer than one scratch pass, to cross its seams.
    const std::size_t frames = 700;
    std::vector<Buffer> input{Buffer(frames, 2)};
    input[0].samples = ramp(frames, 2, 0.05f);
    const std::vector<float> original = input[0].samples;
    std::vector<Buffer> output{Buffer(frames, 2)};
    tap.run(input, output);
    EXPECT_EQ(input[0].samples, original);

    std::vector<float> expected = original;
    double state[eq::stateCount] = {};
    ProcessTapIO::equalize(expected.data(), frames, 2, bank.data(), state, eq::bandCount);
    ProcessTapIO::equalize(expected.data() + 1, frames, 2, bank.data(), state + 20, eq::bandCount);
    EXPECT_EQ(output[0].samples, expected);
    EXPECT_NE(output[0].samples, original);
}

TEST(ProcessTapIOTest, GainRampsAlongTheEqualiserFrameByFrame) {
    const eq::Bank bank = eq::bank({-6, 0, 3, 0, 0, 0, 0, 0, 0, 4}, 44100);
    const float step = ProcessTapIO::rampStep(44100);
    Tap tap({0, 1}, 0.9f, step);
    tap.shared.equalizer.publish(bank);
    tap.shared.target.store(0.2f);
    const std::size_t frames = 600;
    std::vector<Buffer> input{Buffer(frames, 2)};
    input[0].samples = ramp(frames, 2, 0.05f);
    std::vector<Buffer> output{Buffer(frames, 2)};
    tap.run(input, output);

    std::vector<float> equalised = input[0].samples;
    double state[eq::stateCount] = {};
    ProcessTapIO::equalize(equalised.data(), frames, 2, bank.data(), state, eq::bandCount);
    ProcessTapIO::equalize(equalised.data() + 1, frames, 2, bank.data(), state + 20, eq::bandCount);
    float gain = 0.9f;
    for (std::size_t i = 0; i < frames; ++i) {
        gain = 0.2f <= gain - step ? gain - step : 0.2f; // downward, never past the target
        ASSERT_EQ(output[0].at(i, 0), gain * equalised[2 * i]) << i;
        ASSERT_EQ(output[0].at(i, 1), gain * equalised[2 * i + 1]) << i;
    }
    EXPECT_EQ(tap.block.currentGain(), gain);
}

TEST(ProcessTapIOTest, EqualiserFollowsInputFramesNoOutputPlays) {
    const eq::Bank bank = eq::bank({12, 0, 0, 0, 0, 0, 0, 0, 0, -12}, 48000);
    const std::vector<float> samples = ramp(512, 2);
    const auto run = [&](std::size_t firstOutputFrames) {
        Tap tap({0, 1});
        tap.shared.equalizer.publish(bank);
        std::vector<Buffer> input{Buffer(512, 2)};
        input[0].samples = samples;
        std::vector<Buffer> first{Buffer(firstOutputFrames, 2)};
        tap.run(input, first);
        std::vector<Buffer> second{Buffer(512, 2)};
        tap.run(input, second);
        return second[0].samples;
    };
    EXPECT_EQ(run(100), run(512));
    EXPECT_EQ(run(0), run(512));
}

TEST(ProcessTapIOTest, FlatBankSkipsTheCascadeAndTheNextStartsFresh) {
    const eq::Bank bass = eq::bank({12, 12}, 48000);
    const std::vector<float> samples = ramp(128, 2);
    const auto callback = [&](Tap& tap) {
        std::vector<Buffer> input{Buffer(128, 2)};
        input[0].samples = samples;
        std::vector<Buffer> output{Buffer(128, 2)};
        tap.run(input, output);
        return output[0].samples;
    };
    Tap fresh({0, 1});
    fresh.shared.equalizer.publish(bass);
    const std::vector<float> first = callback(fresh);

    Tap tap({0, 1});
    tap.shared.equalizer.publish(bass);
    callback(tap);
    tap.shared.equalizer.publish(eq::bank(eq::flat(), 48000));
    EXPECT_EQ(callback(tap), samples);
    tap.shared.equalizer.publish(bass);
    EXPECT_EQ(callback(tap), first);
}

TEST(ProcessTapIOTest, CascadeResetsAPoisonedState) {
    const eq::Bank bank = eq::bank({6}, 48000);
    double state[20] = {};
    float samples[3] = {0.5f, std::nanf(""), 0.5f};
    ProcessTapIO::equalize(samples, 3, 1, bank.data(), state, eq::bandCount);
    EXPECT_TRUE(std::isnan(samples[2]));
    EXPECT_TRUE(std::all_of(std::begin(state), std::end(state), [](double v) { return v == 0; }));
}

TEST(ProcessTapIOTest, APoisonedEqualiserStartsAfreshAtTheNextCallback) {
    // A NaN or infinite sample poisons the filter state; the block must reset it after the
    // callback, or the application stays silent for as long as the equaliser is on.
    const eq::Bank bank = eq::bank({6, 0, 0, -3, 0, 0, 0, 0, 0, -6}, 48000);
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<std::uint32_t> inputChannels;
        float poison;
    } cases[] = {
        {"stereo, NaN", {2}, std::nanf("")},
        {"stereo, infinity", {2}, inf},
        {"one mono buffer", {1}, std::nanf("")},
        {"two mono buffers", {1, 1}, -inf},
    };
    const auto input = [](const std::vector<std::uint32_t>& channels, float poison) {
        std::vector<Buffer> buffers;
        for (const std::uint32_t count : channels) {
            Buffer buffer(64, count);
            buffer.samples = ramp(64, count);
            // Both sides of a stereo buffer: index 3 is a right sample, 4 a left one.
            buffer.samples[3] = poison;
            buffer.samples[4] = poison;
            buffers.push_back(std::move(buffer));
        }
        return buffers;
    };
    for (const auto& c : cases) {
        Tap fresh({0, 1});
        fresh.shared.equalizer.publish(bank);
        std::vector<Buffer> clean = input(c.inputChannels, 0.0f);
        std::vector<Buffer> expected{Buffer(64, 2)};
        fresh.run(clean, expected);

        Tap tap({0, 1});
        tap.shared.equalizer.publish(bank);
        std::vector<Buffer> poisoned = input(c.inputChannels, c.poison);
        std::vector<Buffer> output{Buffer(64, 2)};
        tap.run(poisoned, output);
        const double* state = tap.shared.equalizer.state();
        EXPECT_TRUE(std::all_of(state, state + eq::stateCount, [](double v) {
            return std::isfinite(v);
        })) << c.name;

        clean = input(c.inputChannels, 0.0f);
        tap.run(clean, output);
        EXPECT_EQ(output[0].samples, expected[0].samples) << c.name;
    }
}

TEST(ProcessTapIOTest, HeardNeedsMoreThanTheThreshold) {
    Tap tap({0, 1});
    std::vector<Buffer> quiet{Buffer(8, 2, 0.0001f)};
    std::vector<Buffer> output{Buffer(8, 2)};
    tap.run(quiet, output);
    EXPECT_EQ(tap.shared.heard.load(), 0u);

    std::vector<Buffer> rightOnly{Buffer(8, 2)};
    rightOnly[0].samples[5] = -0.00011f;
    tap.run(rightOnly, output);
    EXPECT_EQ(tap.shared.heard.load(), 1u);
    std::vector<Buffer> silence{Buffer(8, 2)};
    tap.run(silence, output);
    EXPECT_EQ(tap.shared.heard.load(), 1u);

    // Only frames some output plays count.
    Tap unplayed({0, 1});
    std::vector<Buffer> loudTail{Buffer(8, 2)};
    loudTail[0].samples[14] = 0.5f;
    std::vector<Buffer> shortOutput{Buffer(4, 2)};
    unplayed.run(loudTail, shortOutput);
    EXPECT_EQ(unplayed.shared.heard.load(), 0u);
}

TEST(EqualizerMemoryTest, ACopyOverlappingAPublicationIsDropped) {
    EqualizerMemory memory;
    const eq::Bank first = eq::bank({3}, 48000);
    const eq::Bank second = eq::bank({-3}, 48000);
    memory.publish(first);
    memory.takeLatest();
    ASSERT_TRUE(std::equal(first.begin(), first.end(), memory.bankInUse()));

    // One publication during the copy: the callback keeps the older bank, the next adopts.
    std::uint32_t seen = memory.copyLatest();
    memory.publish(second);
    EXPECT_FALSE(memory.adopt(seen));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), memory.bankInUse()));
    memory.takeLatest();
    EXPECT_TRUE(std::equal(second.begin(), second.end(), memory.bankInUse()));

    // Four publications bring the ring back to the bank being copied, which was rewritten.
    seen = memory.copyLatest();
    for (int i = 0; i < 4; ++i) {
        memory.publish(i % 2 == 0 ? first : second);
    }
    EXPECT_FALSE(memory.adopt(seen));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), memory.bankInUse()));
}

} // namespace
} // namespace vellomira
