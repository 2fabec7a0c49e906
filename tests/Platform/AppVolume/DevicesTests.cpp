#include "Platform/AppVolume/MixerTestFixture.h"
#include "Support/Fixtures.h"

namespace vellomira::test {
namespace {

using Direction = AudioSystem::Direction;
using Change = AudioSystem::Change;

std::vector<QString> uids(const std::vector<OutputDevice>& devices) {
    std::vector<QString> result;
    for (const OutputDevice& device : devices) {
        result.push_back(device.uid);
    }
    return result;
}

// The mixer running with its panel open.
class DevicesTest : public MixerTest {
protected:
    void SetUp() override {
        explained();
        start();
        feature->beginObserving();
        host.settle();
    }

    void add(Direction direction, AudioSystem::Device device) {
        host.audio->addDevice(direction, std::move(device));
        host.settle();
    }
    const OutputDevice& output(const QString& uid) const {
        for (const OutputDevice& device : feature->outputDevices()) {
            if (device.uid == uid) {
                return device;
            }
        }
        throw std::out_of_range("no such output");
    }
};

TEST_F(DevicesTest, TheListShowsNamedDevicesButNeverTheTapsOwn) {
    add(Direction::output, MemoryMixerHost::device(QStringLiteral("b"), QStringLiteral("Barra")));
    add(Direction::output, MemoryMixerHost::device({}, QStringLiteral("Sin UID")));
    add(Direction::output, MemoryMixerHost::device(QStringLiteral("unnamed"), {}));
    host.audio->addLeftoverAggregate(QStringLiteral("Estudio"));
    play(101, player, QStringLiteral("Player"));
    feature->setPercent(50, player);
    host.settle();
    ASSERT_TRUE(tap(101));

    // The default first, then by name; another program's aggregate device is a device.
    ASSERT_EQ(feature->outputDevices().size(), 3u);
    EXPECT_EQ(uids(feature->outputDevices())[1], QStringLiteral("b"));
    EXPECT_EQ(feature->outputDevices()[2].name, QStringLiteral("Estudio"));
    EXPECT_TRUE(feature->outputDevices()[0].isDefault);
}

TEST_F(DevicesTest, VolumesAreReadAtTheElementsThatCanBeSet) {
    const struct {
        const char* name;
        std::vector<AudioSystem::VolumeElement> volumes;
        std::optional<float> expected;
    } cases[] = {
        {"the main element alone", {{0, 0.2f}, {1, 0.8f}, {2, 0.8f}}, 0.2f},
        {"the mean of the first two channels", {{1, 0.2f}, {2, 0.6f}, {3, 1.0f}}, 0.4f},
        // An unreadable channel is no channel at 0 %.
        {"only the channels that could be read", {{1, 0.6f}, {2, std::nullopt}}, 0.6f},
        {"none could be read", {{1, std::nullopt}, {2, std::nullopt}}, std::nullopt},
        {"no volume to set", {{3, 0.5f}}, std::nullopt},
        {"nothing at all", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        AudioSystem::Device device =
            MemoryMixerHost::device(QStringLiteral("d"), QStringLiteral("D"));
        device.volumes = c.volumes;
        add(Direction::output, device);
        feature->endObserving();
        feature->beginObserving();
        host.settle();
        EXPECT_EQ(output(QStringLiteral("d")).volume, c.expected) << c.name;
    }
}

TEST_F(DevicesTest, WritesGoToTheSameElementsAndShowAtOnce) {
    AudioSystem::Device stereo = MemoryMixerHost::device(QStringLiteral("d"), QStringLiteral("D"));
    stereo.volumes = {{1, 0.2f}, {2, 0.2f}};
    stereo.mutes = {{1, false}, {2, false}};
    add(Direction::output, stereo);

    feature->setOutputVolume(0.7f, QStringLiteral("d"));
    EXPECT_EQ(output(QStringLiteral("d")).volume, 0.7f);
    feature->toggleOutputMute(QStringLiteral("d"));
    EXPECT_EQ(output(QStringLiteral("d")).isMuted, true);
    const auto written = host.audio->device(Direction::output, QStringLiteral("d"));
    EXPECT_EQ(written->volumes, (std::vector<AudioSystem::VolumeElement>{{1, 0.7f}, {2, 0.7f}}));
    EXPECT_EQ(written->mutes, (std::vector<AudioSystem::MuteElement>{{1, true}, {2, true}}));

    // No volume control, and a mute that cannot be read: nothing is written.
    AudioSystem::Device fixed = MemoryMixerHost::device(QStringLiteral("f"), QStringLiteral("F"));
    fixed.volumes.clear();
    fixed.mutes = {{0, std::nullopt}};
    add(Direction::output, fixed);
    feature->endObserving();
    feature->beginObserving();
    host.settle();
    const int writes = host.audio->writeCount();
    const auto before = host.audio->device(Direction::output, QStringLiteral("f"));
    feature->toggleOutputMute(QStringLiteral("f"));
    feature->setOutputVolume(0.3f, QStringLiteral("f"));
    EXPECT_EQ(host.audio->writeCount(), writes);
    EXPECT_EQ(host.audio->device(Direction::output, QStringLiteral("f")), before);
}

TEST_F(DevicesTest, NotificationsAreIgnoredUntilAQuietMomentAfterTheUsersWrites) {
    int published = 0;
    // Disconnected when the test ends, before the fixture stops the mixer.
    QObject scope;
    QObject::connect(feature.get(), &AppVolumeFeature::outputDevicesChanged, &scope,
                     [&] { ++published; });
    // A slider drag: a write every 0.1 s for half a second, each one echoed by the server.
    for (int i = 0; i < 5; ++i) {
        feature->setOutputVolume(0.1f * static_cast<float>(i + 1), speakers);
        host.advance(0.1);
    }
    EXPECT_EQ(published, 5) << "each write shows at once, and no read undoes it";
    // Another program changes the volume meanwhile: read once, 0.3 s after the last write.
    host.audio->changeVolume(Direction::output, speakers, 0, 0.9f);
    host.advance(0.15);
    EXPECT_FLOAT_EQ(*output(speakers).volume, 0.5f);
    host.advance(0.1);
    EXPECT_FLOAT_EQ(*output(speakers).volume, 0.9f);
    EXPECT_EQ(published, 6);
}

TEST_F(DevicesTest, HiddenDevicesAreLeftOutAndRemembered) {
    add(Direction::output, MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    add(Direction::input,
        MemoryMixerHost::device(QStringLiteral("mic"), QStringLiteral("Micrófono")));
    feature->hideDevice(headphones);
    feature->hideDevice(QStringLiteral("mic"));
    feature->hideDevice(QStringLiteral("unknown"));
    EXPECT_EQ(stored(QStringLiteral("hiddenDevices")),
              QString::fromUtf8(readFixture(QStringLiteral("AppVolume/hidden-devices.json"))));
    EXPECT_EQ(uids(feature->outputDevices()), std::vector<QString>{speakers});
    EXPECT_TRUE(feature->inputDevices().empty());

    const auto before = defaults.values();
    feature->showDevice(speakers);
    EXPECT_EQ(defaults.values(), before);
    feature->showDevice(headphones);
    feature->showDevice(QStringLiteral("mic"));
    EXPECT_FALSE(defaults.contains(key(QStringLiteral("hiddenDevices"))));
    EXPECT_EQ(feature->inputDevices().size(), 1u);
}

TEST_F(DevicesTest, TheInspectorShowsConnectionRatesAndOtherProgramsExclusiveUse) {
    AudioSystem::Device dac = MemoryMixerHost::device(QStringLiteral("dac"), QStringLiteral("DAC"));
    dac.transport = 0x75736220; // 'usb '
    dac.sampleRateRanges = {{48000, 48000}, {44100, 48000}, {44100, 44100}};
    dac.exclusiveOwner = MemoryMixerHost::ownPID;
    add(Direction::output, dac);

    feature->inspect(QStringLiteral("dac"));
    const DeviceInfo info = feature->deviceInfo().value(QStringLiteral("dac"));
    EXPECT_EQ(info, (DeviceInfo{0x75736220, 48000.0, {44100, 48000}, false}));

    host.audio->changeSampleRate(Direction::output, QStringLiteral("dac"), 44100);
    dac.sampleRate = 44100;
    dac.exclusiveOwner = 777;
    add(Direction::output, dac);
    feature->setSampleRate(48000, QStringLiteral("dac"));
    EXPECT_EQ(feature->deviceInfo().value(QStringLiteral("dac")),
              (DeviceInfo{0x75736220, 48000.0, {44100, 48000}, true}));

    // A server that cannot change rates refuses, and the inspector shows the rate as it is.
    host.audio->setRefusesSampleRates(true);
    feature->setSampleRate(44100, QStringLiteral("dac"));
    EXPECT_EQ(feature->deviceInfo().value(QStringLiteral("dac")).sampleRate, 48000.0);

    feature->inspect(QStringLiteral("gone"));
    EXPECT_TRUE(feature->deviceInfo().isEmpty());
    feature->inspect(QStringLiteral("dac"));
    feature->inspect(std::nullopt);
    EXPECT_TRUE(feature->deviceInfo().isEmpty());
}

TEST_F(DevicesTest, InputsHaveTheirOwnDefaultVolumeAndMute) {
    add(Direction::input,
        MemoryMixerHost::device(QStringLiteral("mic"), QStringLiteral("Micrófono")));
    add(Direction::input,
        MemoryMixerHost::device(QStringLiteral("line"), QStringLiteral("Entrada")));
    feature->makeDefaultInput(QStringLiteral("mic"));
    feature->setInputVolume(0.8f, QStringLiteral("mic"));
    feature->toggleInputMute(QStringLiteral("mic"));
    EXPECT_EQ(uids(feature->inputDevices()),
              (std::vector<QString>{QStringLiteral("mic"), QStringLiteral("line")}));
    EXPECT_EQ(host.audio->defaultDevice(Direction::input), QStringLiteral("mic"));
    const auto mic = host.audio->device(Direction::input, QStringLiteral("mic"));
    EXPECT_EQ(mic->volumes.front().volume, 0.8f);
    EXPECT_EQ(mic->mutes.front().isMuted, true);
    EXPECT_EQ(host.audio->defaultDevice(Direction::output), speakers);

    // Closing the panel empties the lists.
    feature->endObserving();
    EXPECT_TRUE(feature->inputDevices().empty());
    EXPECT_TRUE(feature->outputDevices().empty());
}

TEST_F(MixerTest, TheDeviceWatchRunsOnlyWhileSomethingNeedsIt) {
    start();
    EXPECT_FALSE(feature->isWatchingOutputs());
    EXPECT_FALSE(host.audio->isObserved(Change::devices));
    // Nothing needs the devices: plugging one in changes nothing.
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    host.settle();
    EXPECT_EQ(host.audio->defaultDevice(Direction::output), speakers);

    feature->beginObserving();
    EXPECT_TRUE(feature->isWatchingOutputs());
    EXPECT_TRUE(host.audio->isObserved(Change::levels));
    feature->endObserving();
    EXPECT_FALSE(feature->isWatchingOutputs());

    // A level with devices of its own needs the watch, without per-device levels.
    explained();
    feature = makeFeature();
    start();
    feature->setOutputs({headphones}, player);
    EXPECT_TRUE(feature->isWatchingOutputs());
    EXPECT_FALSE(feature->isWatchingLevels());
    EXPECT_FALSE(host.audio->isObserved(Change::levels));
    feature->setOutputs({}, player);
    EXPECT_FALSE(feature->isWatchingOutputs());
}

} // namespace
} // namespace vellomira::test
