#include "Host/AudioSystemError.h"
#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/LazyAudioSystem.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Host/Pulse/SoundServerTest.h"
#include "Support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <unistd.h>

namespace vellomira::test {
namespace {

using Direction = AudioSystem::Direction;
using Change = AudioSystem::Change;

constexpr quint32 virtualTransport = 0x76697274; // 'virt'

std::optional<AudioSystem::Device> find(AudioSystem& system, Direction direction,
                                        const QString& uid) {
    const auto list = system.devices(direction);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const AudioSystem::Device& d) { return d.uid == uid; });
    return found != list.end() ? std::optional(*found) : std::nullopt;
}

std::optional<AudioSystem::Process> process(AudioSystem& system, qint32 pid) {
    for (const AudioSystem::Process& p : system.processes()) {
        if (p.pid == pid) {
            return p;
        }
    }
    return std::nullopt;
}

// Every notification of the kinds asked for, in order.
class Recorder {
public:
    Recorder(AudioSystem& system, std::vector<Change> wanted)
        : observation_(system.observe(std::move(wanted), [this](const AudioSystem::Event& event) {
              events.push_back(event);
          })) {}

    bool await(const AudioSystem::Event& event) {
        return SoundServer::waitUntil(
            [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }

    std::vector<AudioSystem::Event> events;

private:
    std::unique_ptr<AudioSystem::Observation> observation_;
};

using PulseAudioSystemTest = SoundServerTest;

TEST_F(PulseAudioSystemTest, DevicesAreTheSinksAndCaptureSourcesWithWhatTheServerTells) {
    const auto speakers = find(*system, Direction::output, QStringLiteral("speakers"));
    ASSERT_TRUE(speakers.has_value());
    EXPECT_EQ(speakers->name, QStringLiteral("Altavoces"));
    EXPECT_EQ(speakers->volumes, (std::vector<AudioSystem::VolumeElement>{{0, 1.0f}}));
    EXPECT_EQ(speakers->mutes, (std::vector<AudioSystem::MuteElement>{{0, false}}));
    EXPECT_EQ(speakers->channels, 2);
    EXPECT_EQ(speakers->transport, virtualTransport);
    EXPECT_EQ(speakers->sampleRate, 48000.0);
    EXPECT_EQ(speakers->sampleRateRanges,
              (std::vector<std::pair<double, double>>{{48000.0, 48000.0}}));
    EXPECT_FALSE(speakers->exclusiveOwner.has_value());
    EXPECT_TRUE(find(*system, Direction::output, QStringLiteral("headphones")).has_value());

    // The monitors of the two sinks are no capture devices.
    const auto inputs = system->devices(Direction::input);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].uid, QStringLiteral("microphone"));
    EXPECT_EQ(inputs[0].name, QStringLiteral("Micrófono"));

    EXPECT_EQ(system->defaultDevice(Direction::output), QStringLiteral("speakers"));
    EXPECT_EQ(system->defaultDevice(Direction::input), QStringLiteral("microphone"));
}

TEST_F(PulseAudioSystemTest, RatesCannotBeSetAndNothingChanges) {
    Recorder recorder(*system, {Change::sampleRate, Change::devices});
    EXPECT_FALSE(system->setSampleRate(QStringLiteral("speakers"), 44100));
    EXPECT_FALSE(system->setSampleRate(QStringLiteral("unknown"), 44100));
    EXPECT_FALSE(SoundServer::waitUntil([&] { return !recorder.events.empty(); }, 0.3));
    EXPECT_EQ(find(*system, Direction::output, QStringLiteral("speakers"))->sampleRate, 48000.0);
}

TEST_F(PulseAudioSystemTest, WritesReachTheServerAndComeBackAsNotifications) {
    Recorder recorder(*system, {Change::levels, Change::defaultDevice});
    const QString headphones = QStringLiteral("headphones");

    system->setVolume(Direction::output, headphones, 0, 0.5f);
    ASSERT_TRUE(recorder.await({Change::levels, Direction::output, headphones}));
    EXPECT_NEAR(*find(*system, Direction::output, headphones)->volumes[0].volume, 0.5f, 0.001f);

    system->setMuted(Direction::output, headphones, 0, true);
    ASSERT_TRUE(SoundServer::waitUntil(
        [&] { return find(*system, Direction::output, headphones)->mutes[0].isMuted == true; }));

    system->setDefaultDevice(Direction::output, headphones);
    ASSERT_TRUE(recorder.await({Change::defaultDevice, Direction::output, {}}));
    EXPECT_EQ(system->defaultDevice(Direction::output), headphones);

    const QString microphone = QStringLiteral("microphone");
    system->setVolume(Direction::input, microphone, 0, 0.25f);
    ASSERT_TRUE(recorder.await({Change::levels, Direction::input, microphone}));
    EXPECT_NEAR(*find(*system, Direction::input, microphone)->volumes[0].volume, 0.25f, 0.001f);
    system->setVolume(Direction::input, microphone, 0, 1.0f);
}

TEST_F(PulseAudioSystemTest, WritesToUnknownDevicesOrElementsChangeNothing) {
    Recorder recorder(*system, {Change::levels, Change::defaultDevice, Change::devices});
    system->setVolume(Direction::output, QStringLiteral("speakers"), 1, 0.3f);
    system->setMuted(Direction::output, QStringLiteral("speakers"), 2, true);
    system->setVolume(Direction::output, QStringLiteral("nowhere"), 0, 0.3f);
    system->setDefaultDevice(Direction::output, QStringLiteral("nowhere"));
    // A monitor is not an input device, so it cannot become the default input.
    system->setDefaultDevice(Direction::input, QStringLiteral("speakers.monitor"));
    system->destroyAggregateDevice(
        find(*system, Direction::output, QStringLiteral("speakers"))->id);

    EXPECT_FALSE(SoundServer::waitUntil([&] { return !recorder.events.empty(); }, 0.3));
    EXPECT_EQ(find(*system, Direction::output, QStringLiteral("speakers"))->volumes[0].volume,
              1.0f);
    EXPECT_EQ(system->defaultDevice(Direction::input), QStringLiteral("microphone"));
}

TEST_F(PulseAudioSystemTest, ChangesMadeByOthersAreNotified) {
    Recorder recorder(*system, {Change::levels, Change::devices, Change::defaultDevice});
    const QString speakers = QStringLiteral("speakers");

    ASSERT_TRUE(
        SoundServer::pactl({QStringLiteral("set-sink-volume"), speakers, QStringLiteral("40%")}));
    ASSERT_TRUE(recorder.await({Change::levels, Direction::output, speakers}));
    EXPECT_NEAR(*find(*system, Direction::output, speakers)->volumes[0].volume, 0.4f, 0.001f);

    // A device that comes and goes, and the default that falls back when it goes.
    const auto module = SoundServer::loadModule(QStringLiteral("module-null-sink"),
                                                QStringLiteral("sink_name=dock"));
    ASSERT_TRUE(module.has_value());
    ASSERT_TRUE(recorder.await({Change::devices, Direction::output, {}}));
    ASSERT_TRUE(find(*system, Direction::output, QStringLiteral("dock")).has_value());
    system->setDefaultDevice(Direction::output, QStringLiteral("dock"));
    ASSERT_TRUE(recorder.await({Change::defaultDevice, Direction::output, {}}));
    ASSERT_EQ(system->defaultDevice(Direction::output), QStringLiteral("dock"));

    recorder.events.clear();
    ASSERT_TRUE(SoundServer::unloadModule(*module));
    ASSERT_TRUE(recorder.await({Change::devices, Direction::output, {}}));
    ASSERT_TRUE(recorder.await({Change::defaultDevice, Direction::output, {}}));
    EXPECT_FALSE(find(*system, Direction::output, QStringLiteral("dock")).has_value());
    EXPECT_NE(system->defaultDevice(Direction::output), QStringLiteral("dock"));
}

TEST_F(PulseAudioSystemTest, ProcessesArePlaybackStreamsOfOtherProcesses) {
    Recorder recorder(*system, {Change::processes});
    ToneProcess player({QStringLiteral("--name"), QStringLiteral("Reproductor")});
    ASSERT_NE(player.pid(), 0);

    ASSERT_TRUE(SoundServer::waitUntil([&] { return process(*system, player.pid()).has_value(); }));
    EXPECT_EQ(*process(*system, player.pid()),
              (AudioSystem::Process{player.pid(), QString(), QStringLiteral("Reproductor"), true,
                                    QStringLiteral("tone_app"),
                                    system->defaultDevice(Direction::output).value_or(QString())}));
    EXPECT_TRUE(recorder.await({Change::processes, Direction::output, {}}));

    player.send("cork");
    ASSERT_TRUE(SoundServer::waitUntil([&] { return !process(*system, player.pid())->isPlaying; }));
    player.send("uncork");
    ASSERT_TRUE(SoundServer::waitUntil([&] { return process(*system, player.pid())->isPlaying; }));

    const auto info = system->processInfo(player.pid());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->parentPID, static_cast<qint32>(getpid()));
    EXPECT_EQ(info->name, QStringLiteral("tone_app"));
    EXPECT_FALSE(process(*system, static_cast<qint32>(getpid())).has_value());
}

// Moved by hand, a stream stays on its device whatever the default output, and so do its
// application's next streams; asked to follow the default, it goes there and goes with it.
TEST_F(PulseAudioSystemTest, AStreamPutOnADeviceByHandFollowsTheDefaultOnceAsked) {
    const QString id = QStringLiteral("org.example.AMano");
    SoundServer::forgetSavedStream(id);
    ASSERT_TRUE(
        SoundServer::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}));
    ToneProcess player(
        {QStringLiteral("--name"), QStringLiteral("AMano"), QStringLiteral("--id"), id});
    ASSERT_NE(player.pid(), 0);
    const auto deviceIs = [&](const QString& uid) {
        const auto found = process(*system, player.pid());
        return found && found->device == uid;
    };
    ASSERT_TRUE(SoundServer::waitUntil([&] { return deviceIs(QStringLiteral("speakers")); }));
    const std::vector<SoundServer::StreamState> streams = SoundServer::streamsOf(player.pid());
    ASSERT_EQ(streams.size(), 1u);
    ASSERT_TRUE(
        SoundServer::pactl({QStringLiteral("move-sink-input"), QString::number(streams[0].index),
                            QStringLiteral("headphones")}));
    EXPECT_TRUE(SoundServer::waitUntil([&] { return deviceIs(QStringLiteral("headphones")); }));
    EXPECT_TRUE(SoundServer::waitUntil([&] {
        const auto saved = SoundServer::savedStream(id);
        return saved && saved->device == QStringLiteral("headphones");
    }));

    system->followDefaultOutput({player.pid()});
    EXPECT_TRUE(SoundServer::waitUntil([&] { return deviceIs(QStringLiteral("speakers")); }));
    EXPECT_TRUE(SoundServer::waitUntil([&] {
        const auto saved = SoundServer::savedStream(id);
        return saved && !saved->device;
    }));
    ASSERT_TRUE(
        SoundServer::pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
    EXPECT_TRUE(SoundServer::waitUntil([&] { return deviceIs(QStringLiteral("headphones")); }));
    ASSERT_TRUE(
        SoundServer::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}));
}

TEST_F(PulseAudioSystemTest, AlertVolumeIsTheVolumeOfEventSounds) {
    EXPECT_EQ(system->alertVolume(), 100);
    system->setAlertVolume(40);
    EXPECT_EQ(system->alertVolume(), 40);
    system->setAlertVolume(150);
    EXPECT_EQ(system->alertVolume(), 100);
}

// The program reaches the server through its module, loaded on the proxy's first call; the
// module's notifications come back to the program's observers.
TEST_F(PulseAudioSystemTest, TheProgramsModuleReachesTheServer) {
    LazyAudioSystem program(*scheduler, {QStringLiteral(VELLOMIRA_PROGRAM_MODULE_DIR)});
    ASSERT_TRUE(program.isAvailable());
    EXPECT_TRUE(find(program, Direction::output, QStringLiteral("speakers")).has_value());
    EXPECT_EQ(program.defaultDevice(Direction::input), QStringLiteral("microphone"));

    Recorder recorder(program, {Change::levels});
    const QString headphones = QStringLiteral("headphones");
    system->setVolume(Direction::output, headphones, 0, 0.5f);
    EXPECT_TRUE(recorder.await({Change::levels, Direction::output, headphones}));
}

// A stream that names only its program is listed, through the program's module, as the desktop
// entry of that program names it: here one that a window of the program's class would match.
TEST_F(PulseAudioSystemTest, TheProgramNamesAStreamsProcessByItsProgramsDesktopEntry) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid() && QDir(data.path()).mkpath(QStringLiteral("applications")));
    QFile entry(data.filePath(QStringLiteral("applications/org.example.Tono.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Tono de prueba\nExec=sh\n"
                "StartupWMClass=tone_app\n");
    entry.close();
    // As the program reads its entries: on a queue of their own, back through the scheduler.
    const auto entries = std::make_shared<DesktopEntries>(
        DesktopEntries::Places::of({data.path()}), *scheduler,
        std::make_unique<ThreadWorkQueue>(QStringLiteral("app.vellomira.desktop-entries")));
    ASSERT_TRUE(SoundServer::waitUntil([&] { return entries->isRead(); }));
    LazyAudioSystem program(*scheduler, {QStringLiteral(VELLOMIRA_PROGRAM_MODULE_DIR)}, entries);

    ToneProcess player({QStringLiteral("--name"), QStringLiteral("Reproductor")});
    ASSERT_NE(player.pid(), 0);
    ASSERT_TRUE(SoundServer::waitUntil([&] { return process(program, player.pid()).has_value(); }));
    const AudioSystem::Process listed = *process(program, player.pid());
    EXPECT_EQ(listed.bundleID, QStringLiteral("org.example.Tono"));
    EXPECT_EQ(listed.name, QStringLiteral("Tono de prueba"));
}

TEST(PulseAudioSystemWithoutServerTest, SaysSoAndHasNothing) {
    ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:/nonexistent/vellomira/native");
    QtScheduler scheduler;
    PulseAudioSystem system(scheduler, 0.5);

    EXPECT_FALSE(system.isAvailable());
    EXPECT_TRUE(system.processes().empty());
    EXPECT_TRUE(system.devices(Direction::output).empty());
    EXPECT_FALSE(system.defaultDevice(Direction::output).has_value());
    EXPECT_TRUE(system.aggregateDevices().empty());
    EXPECT_FALSE(system.alertVolume().has_value());
    system.setVolume(Direction::output, QStringLiteral("speakers"), 0, 0.5f);
    system.setAlertVolume(50);
    try {
        system.openTap(
            AudioSystem::TapRequest{{1}, {}, {}, {}, {{QStringLiteral("speakers"), 2}}, 48000},
            [](auto, auto) {});
        FAIL() << "a tap opened without a server";
    } catch (const AudioSystemError& error) {
        EXPECT_EQ(error.kind(), AudioSystemError::Kind::failed);
    }
}

} // namespace
} // namespace vellomira::test
