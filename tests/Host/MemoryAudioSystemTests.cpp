#include "Features/AppVolume/ProcessTapIO.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/MemoryAudioSystem.h"

#include <gtest/gtest.h>

#include <array>

namespace vellomira {
namespace {

using Change = AudioSystem::Change;
using Direction = AudioSystem::Direction;

AudioSystem::Device speakers() {
    AudioSystem::Device device;
    device.uid = QStringLiteral("speakers");
    device.name = QStringLiteral("Altavoces");
    device.volumes = {{0, 0.5f}};
    device.mutes = {{0, false}};
    device.channels = 2;
    device.sampleRate = 48000;
    device.sampleRateRanges = {{44100, 48000}};
    return device;
}

class MemoryAudioSystemTest : public ::testing::Test {
protected:
    AudioSystem::TapRequest request(std::vector<qint32> pids) {
        AudioSystem::TapRequest tap;
        tap.pids = std::move(pids);
        tap.tapName = QStringLiteral("Vellomira");
        tap.aggregateName = QStringLiteral("Vellomira Volume Tap");
        tap.aggregateUID = QStringLiteral("uid-1");
        tap.outputs = {{QStringLiteral("speakers"), 2}};
        return tap;
    }

    ManualClock clock;
    ManualScheduler scheduler{clock};
    MemoryAudioSystem audio{scheduler};
};

TEST_F(MemoryAudioSystemTest, ChangesArriveLaterAndOnlyToObservationsThatWantThem) {
    std::vector<AudioSystem::Event> heard;
    auto processes = audio.observe({Change::processes}, [&](const auto& e) { heard.push_back(e); });
    auto levels = audio.observe({Change::levels}, [&](const auto& e) { heard.push_back(e); });
    audio.addDevice(Direction::output, speakers());

    audio.play(501, QStringLiteral("org.example.Player"), QStringLiteral("Player"));
    audio.setVolume(Direction::output, QStringLiteral("speakers"), 0, 0.25f);
    EXPECT_TRUE(heard.empty());
    scheduler.runPending();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].change, Change::processes);
    EXPECT_EQ(heard[1],
              (AudioSystem::Event{Change::levels, Direction::output, QStringLiteral("speakers")}));
    EXPECT_EQ(audio.device(Direction::output, QStringLiteral("speakers"))->volumes[0].volume,
              0.25f);

    // An observation that ends drops what was already posted to it.
    audio.pause(501);
    processes.reset();
    heard.clear();
    scheduler.runPending();
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(audio.processes().front().isPlaying);
}

TEST_F(MemoryAudioSystemTest, WritesToWhatTheDeviceLacksChangeNothing) {
    AudioSystem::Device fixed = speakers();
    fixed.id = 7;
    fixed.uid = QStringLiteral("fixed");
    fixed.volumes.clear();
    audio.addDevice(Direction::output, fixed);
    audio.setRefusesSampleRates(true);

    audio.setVolume(Direction::output, QStringLiteral("fixed"), 0, 0.1f);
    audio.setVolume(Direction::output, QStringLiteral("gone"), 0, 0.1f);
    EXPECT_FALSE(audio.setSampleRate(QStringLiteral("fixed"), 44100));
    EXPECT_EQ(*audio.device(Direction::output, QStringLiteral("fixed")), fixed);
    EXPECT_EQ(audio.writeCount(), 3);
}

TEST_F(MemoryAudioSystemTest, ATapRunsTheRealTimeBlockAndLeavesNothingWhenItStops) {
    audio.addDevice(Direction::output, speakers());
    audio.play(501, QStringLiteral("org.example.Player"), QStringLiteral("Player"));

    EXPECT_THROW(audio.openTap(request({}), {}), AudioSystemError);
    audio.failNextTaps(1, AudioSystemError::Kind::permissionDenied);
    try {
        audio.openTap(request({501}), {});
        FAIL() << "the tap opened";
    } catch (const AudioSystemError& error) {
        EXPECT_EQ(error.kind(), AudioSystemError::Kind::permissionDenied);
    }
    EXPECT_TRUE(audio.aggregateDevices().empty());

    ProcessTapIO::Shared shared;
    shared.target.store(0.25f);
    const std::array<std::uint8_t, 2> roles = {ProcessTapIO::leftRole, ProcessTapIO::rightRole};
    ProcessTapIO block(shared, roles, 0.25f, ProcessTapIO::rampStep(48000));
    auto tap = audio.openTap(request({501}), [&block](auto input, auto output) {
        std::array<AudioBuffer, 4> in{}, out{};
        for (std::size_t i = 0; i < input.size(); ++i) {
            in[i] = {input[i].channels, input[i].byteSize, input[i].data};
        }
        for (std::size_t i = 0; i < output.size(); ++i) {
            out[i] = {output[i].channels, output[i].byteSize, output[i].data};
        }
        block(std::span(in.data(), input.size()), std::span(out.data(), output.size()));
    });
    EXPECT_TRUE(audio.isDirectOutputSilent(501));
    ASSERT_EQ(audio.aggregateDevices().size(), 1u);
    EXPECT_EQ(audio.devices(Direction::output).back().name, QStringLiteral("Vellomira Volume Tap"));

    const auto played = audio.runningTap(501)->process({0.8f, -0.4f, 0.8f, -0.4f});
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], (std::vector<float>{0.2f, -0.1f, 0.2f, -0.1f}));
    EXPECT_EQ(shared.heard.load(), 1u);

    const auto held = audio.runningTap(501);
    audio.refuseCapture(*held);
    EXPECT_TRUE(tap->isCaptureRefused());
    EXPECT_EQ(held->process({0.8f, 0.8f})[0], (std::vector<float>{0.0f, 0.0f}));

    tap->stop();
    tap.reset();
    EXPECT_EQ(held->stopCount(), 2);
    EXPECT_FALSE(audio.isDirectOutputSilent(501));
    EXPECT_TRUE(audio.aggregateDevices().empty());
    EXPECT_EQ(audio.devices(Direction::output).size(), 1u);
}

TEST_F(MemoryAudioSystemTest, WithoutAServerEverythingIsEmpty) {
    audio.addDevice(Direction::output, speakers());
    audio.changeDefault(Direction::output, QStringLiteral("speakers"));
    audio.play(501, {}, QStringLiteral("pacat"));
    audio.setAlertVolumeReading(40);
    audio.setAvailable(false);

    EXPECT_FALSE(audio.isAvailable());
    EXPECT_TRUE(audio.processes().empty());
    EXPECT_TRUE(audio.devices(Direction::output).empty());
    EXPECT_FALSE(audio.defaultDevice(Direction::output));
    EXPECT_FALSE(audio.alertVolume());
    EXPECT_THROW(audio.openTap(request({501}), {}), AudioSystemError);
}

} // namespace
} // namespace vellomira
