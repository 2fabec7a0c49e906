#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Platform/AppVolume/MixerTestFixture.h"

#include <gmock/gmock.h>

#include <numbers>

namespace vellomira::test {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;

using Direction = AudioSystem::Direction;
using Kind = AudioSystemError::Kind;

// Taps made through ProcessTap::create over the in-memory server, as the mixer makes them.
class ProcessTapTest : public ::testing::Test {
protected:
    ProcessTapTest() {
        host.audio->addDevice(Direction::output, MemoryMixerHost::device(QStringLiteral("main"),
                                                                         QStringLiteral("Main")));
        host.audio->changeDefault(Direction::output, QStringLiteral("main"));
        host.audio->play(101, QStringLiteral("org.example.Player"), QStringLiteral("Player"));
        services.audio = host.audio;
        services.setup = host.queues->make(ProcessTap::setupQueueLabel);
        services.teardown = host.queues->make(ProcessTap::teardownQueueLabel);
        services.scheduler = host.scheduler;
        host.settle();
    }

    // Makes a tap and waits for it; the handle, or the error.
    AppTapResult create(std::vector<qint32> pids, float gain, QStringList outputs) {
        std::optional<AppTapResult> outcome;
        ProcessTap::create(std::move(pids), gain, std::move(outputs), services,
                           [&](AppTapResult result) { outcome = std::move(result); });
        EXPECT_FALSE(outcome) << "the result comes later, on the main thread";
        host.settle();
        return outcome.value_or(AppTapError::failed);
    }
    std::shared_ptr<AppTapHandle> made(std::vector<qint32> pids, float gain, QStringList outputs) {
        AppTapResult result = create(std::move(pids), gain, std::move(outputs));
        auto* handle = std::get_if<std::shared_ptr<AppTapHandle>>(&result);
        return handle ? *handle : nullptr;
    }
    std::shared_ptr<MemoryAudioSystem::MemoryTap> last() const {
        const auto taps = host.audio->taps();
        return taps.empty() ? nullptr : taps.back();
    }

    MemoryMixerHost host;
    ProcessTap::Services services;
};

TEST_F(ProcessTapTest, ATapTakesTheProcessesThatPlayOrElseTheNextStreamsOfThoseAsked) {
    EXPECT_EQ(create({}, 1, {}), AppTapResult(AppTapError::failed));
    EXPECT_EQ(host.audio->openTapCalls(), 0);
    EXPECT_TRUE(host.audio->aggregateDevices().empty());

    // Unknown processes beside a known one are left out.
    ASSERT_TRUE(made({555, 101}, 1, {}));
    EXPECT_EQ(last()->request().pids, std::vector<qint32>{101});

    // None plays now (a player stopped, a notifier between sounds): the tap waits for their
    // next streams.
    ASSERT_TRUE(made({555, 556}, 0.5f, {}));
    EXPECT_EQ(last()->request().pids, (std::vector<qint32>{555, 556}));
    EXPECT_EQ(last()->request().gain, 0.5f);
}

TEST_F(ProcessTapTest, WithoutAChosenDevicePresentItPlaysToTheDefaultOutput) {
    ASSERT_TRUE(made({101}, 1, {QStringLiteral("unplugged")}));
    const AudioSystem::TapRequest& request = last()->request();
    EXPECT_EQ(request.outputs, (std::vector<AudioSystem::TapOutput>{{QStringLiteral("main"), 2}}));
    EXPECT_EQ(request.tapName, QStringLiteral("Vellomira"));
    EXPECT_EQ(request.aggregateName, QStringLiteral("Vellomira Volume Tap"));
    EXPECT_FALSE(request.aggregateUID.isEmpty());
    ASSERT_TRUE(made({101}, 1, {}));
    EXPECT_NE(last()->request().aggregateUID, request.aggregateUID);

    // No default output at all: nothing is made, nothing is left.
    host.audio->removeDevice(Direction::output, QStringLiteral("main"));
    host.settle();
    const int before = host.audio->openTapCalls();
    EXPECT_EQ(create({101}, 1, {}), AppTapResult(AppTapError::failed));
    EXPECT_EQ(host.audio->openTapCalls(), before);
}

TEST_F(ProcessTapTest, AStereoMainDeviceAndAMonoSecondOne) {
    host.audio->addDevice(
        Direction::output,
        MemoryMixerHost::device(QStringLiteral("mono"), QStringLiteral("Mono"), 44100, 1));
    AudioSystem::Device unknown =
        MemoryMixerHost::device(QStringLiteral("odd"), QStringLiteral("Odd"));
    unknown.channels.reset();
    host.audio->addDevice(Direction::output, unknown);
    ASSERT_TRUE(
        made({101}, 0.5f, {QStringLiteral("main"), QStringLiteral("mono"), QStringLiteral("odd")}));
    const AudioSystem::TapRequest& request = last()->request();
    // The main device's rate; a device that tells no channel count has two.
    EXPECT_EQ(request.sampleRate, 48000);
    EXPECT_EQ(request.outputs, (std::vector<AudioSystem::TapOutput>{{QStringLiteral("main"), 2},
                                                                    {QStringLiteral("mono"), 1},
                                                                    {QStringLiteral("odd"), 2}}));

    // Left and right on the stereo devices, their mix on the mono one, at the tap's gain.
    const auto output = last()->process({0.8f, 0.4f});
    EXPECT_THAT(output[0], ElementsAre(FloatEq(0.4f), FloatEq(0.2f)));
    EXPECT_THAT(output[1], ElementsAre(FloatEq(0.3f)));
    EXPECT_THAT(output[2], ElementsAre(FloatEq(0.4f), FloatEq(0.2f)));
}

TEST_F(ProcessTapTest, TheRampFollowsTheMainDevicesRate) {
    const struct {
        std::optional<double> rate;
        int framesToTarget;
    } cases[] = {
        {44100, 1323},
        {std::nullopt, 1440},
        {0, 1440},
    };
    for (const auto& c : cases) {
        AudioSystem::Device main =
            MemoryMixerHost::device(QStringLiteral("main"), QStringLiteral("Main"));
        main.sampleRate = c.rate;
        host.audio->addDevice(Direction::output, main);
        const auto handle = made({101}, 1, {});
        ASSERT_TRUE(handle);
        // The render applies the gain beyond unity, and ramps to it.
        handle->setGain(2);
        const auto output = last()->process(std::vector<float>(2 * 2000, 0.5f));
        const auto& left = output[0];
        // Frame n - 1 is still short of the target; frame n has reached it.
        EXPECT_LT(left[2 * (c.framesToTarget - 2)], 1.0f);
        EXPECT_EQ(left[2 * c.framesToTarget], 1.0f);
        handle->stop();
    }
}

TEST_F(ProcessTapTest, RefusalsAndFailuresOfTheServerReachTheCaller) {
    host.audio->failNextTaps(1, Kind::permissionDenied);
    EXPECT_EQ(create({101}, 1, {}), AppTapResult(AppTapError::permissionDenied));
    host.audio->failNextTaps(1, Kind::failed);
    EXPECT_EQ(create({101}, 1, {}), AppTapResult(AppTapError::failed));
    EXPECT_TRUE(host.audio->aggregateDevices().empty());
}

TEST_F(ProcessTapTest, TheEqualizerReachesTheBlock) {
    const auto handle = made({101}, 1, {});
    ASSERT_TRUE(handle);
    const std::vector<float> tone = [] {
        std::vector<float> samples;
        for (int i = 0; i < 4800; ++i) {
            const auto value =
                static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0));
            samples.push_back(value);
            samples.push_back(value);
        }
        return samples;
    }();
    const auto peak = [](const std::vector<float>& samples) {
        float result = 0;
        for (std::size_t i = samples.size() / 2; i < samples.size(); ++i) {
            result = std::max(result, std::abs(samples[i]));
        }
        return result;
    };
    const float flat = peak(last()->process(tone)[0]);
    EXPECT_NEAR(flat, 0.25f, 0.001f);

    QList<int> bands = AppVolumeEqualizer::flat();
    bands[5] = 12; // 1 kHz
    handle->setBands(bands);
    const float boosted = peak(last()->process(tone)[0]);
    EXPECT_NEAR(20 * std::log10(boosted / flat), 12.0, 0.5);
}

TEST_F(ProcessTapTest, StoppingTearsDownOnceOnTheTeardownQueue) {
    auto handle = made({101}, 1, {});
    ASSERT_TRUE(handle);
    const auto memory = last();
    EXPECT_FALSE(handle->heardAudio());
    memory->process({0.5f, 0.5f});
    EXPECT_TRUE(handle->heardAudio());

    handle->stop();
    handle->stop();
    const auto teardown = host.queues->queue(ProcessTap::teardownQueueLabel);
    EXPECT_EQ(teardown->pendingCount(), 1);
    EXPECT_FALSE(memory->isStopped()) << "not on the main thread";
    EXPECT_FALSE(handle->heardAudio());
    handle->setGain(0);
    handle->setBands(QList<int>(10, 6));
    host.settle();
    EXPECT_TRUE(memory->isStopped());
    EXPECT_EQ(memory->stopCount(), 1);
    EXPECT_TRUE(host.audio->aggregateDevices().empty());

    // A tap let go without a stop still stops: nothing plays through memory nobody holds.
    handle = made({101}, 1, {});
    const auto dropped = last();
    handle.reset();
    host.settle();
    EXPECT_TRUE(dropped->isStopped());
}

TEST_F(ProcessTapTest, ALevelThatNeedsTheOtherPathGetsItAndTheOldTapGoes) {
    using Path = AudioSystem::TapPath;
    host.audio->setPathRule([](const AudioSystem::TapRequest& request) {
        return request.equalized ? Path::render : Path::streamControls;
    });
    const auto handle = made({101}, 1, {});
    ASSERT_TRUE(handle);
    const auto controls = last();
    EXPECT_EQ(controls->path(), Path::streamControls);
    EXPECT_TRUE(controls->request().followsDefault);
    handle->setGain(0.25f);
    EXPECT_THAT(controls->gains(), ElementsAre(FloatEq(0.25f)));

    // An equaliser needs the sound itself: a render tap is made off the main thread, at the
    // level as it is when it is installed, and only then does the old tap go.
    QList<int> bands = AppVolumeEqualizer::flat();
    bands[5] = 6;
    handle->setBands(bands);
    handle->setBands(bands);
    EXPECT_EQ(host.audio->taps().size(), 1u);
    host.settle();
    ASSERT_EQ(host.audio->taps().size(), 2u);
    const auto rendering = last();
    EXPECT_EQ(rendering->path(), Path::render);
    EXPECT_TRUE(rendering->request().equalized);
    EXPECT_FLOAT_EQ(rendering->request().gain, 0.25f);
    EXPECT_TRUE(controls->isStopped());
    EXPECT_FALSE(rendering->isStopped());
    const auto output = rendering->process(std::vector<float>(2 * 64, 0.0f));
    EXPECT_EQ(output.size(), 1u);

    // Back to flat: the streams' own controls again, at the gain set meanwhile.
    handle->setBands(AppVolumeEqualizer::flat());
    handle->setGain(0.5f);
    host.settle();
    ASSERT_EQ(host.audio->taps().size(), 3u);
    EXPECT_EQ(last()->path(), Path::streamControls);
    EXPECT_THAT(last()->gains(), ElementsAre(FloatEq(0.5f)));
    EXPECT_TRUE(rendering->isStopped());

    // Stopped while a new path is being made: what arrives late is let go too.
    handle->setBands(bands);
    handle->stop();
    host.settle();
    for (const auto& tap : host.audio->taps()) {
        EXPECT_TRUE(tap->isStopped());
    }
    EXPECT_TRUE(host.audio->aggregateDevices().empty());
}

} // namespace
} // namespace vellomira::test
