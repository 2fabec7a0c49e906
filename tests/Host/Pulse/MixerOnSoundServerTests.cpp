#include "Core/Preferences.h"
#include "Features/AppVolume/AppVolumeHotKey.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryHotKeys.h"
#include "Host/Memory/MemoryKeyboardLayout.h"
#include "Host/Memory/MemoryLauncher.h"
#include "Host/Memory/MemorySessionEvents.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Host/Pulse/SoundServerTest.h"
#include "Platform/AppVolume/AppVolumeFeature.h"
#include "Support/ScopedEnvironment.h"

#include <QUuid>
#include <cmath>
#include <unistd.h>

namespace vellomira::test {
namespace {

const QString speakers = QStringLiteral("speakers");
const QString headphones = QStringLiteral("headphones");
const QString player = QStringLiteral("org.example.Tono");
constexpr double tone = 1000;
constexpr double amplitude = 0.25;

auto isNear(double expected) {
    return [expected](double level) {
        return expected == 0 ? level < 0.001 : std::abs(20 * std::log10(level / expected)) <= 0.5;
    };
}

AppVolumeHosts hosts(std::shared_ptr<AudioSystem> audio, std::shared_ptr<Scheduler> scheduler,
                     std::shared_ptr<Applications> applications) {
    AppVolumeHosts hosts;
    hosts.audio = std::move(audio);
    hosts.applications = std::move(applications);
    hosts.hotKeys = std::make_shared<MemoryHotKeys>();
    hosts.keyboardLayout = std::make_shared<MemoryKeyboardLayout>();
    hosts.session = std::make_shared<MemorySessionEvents>();
    hosts.launcher = std::make_shared<MemoryLauncher>();
    hosts.clock = std::make_shared<SystemClock>();
    hosts.scheduler = std::move(scheduler);
    hosts.workQueues = std::make_shared<ThreadWorkQueueFactory>();
    hosts.ownProcessID = static_cast<qint32>(getpid());
    return hosts;
}

// The mixer as the program runs it on a desktop: the real sound server, real time and threads;
// only the desktop's windows, hot keys and session are stand-ins.
class MixerOnSoundServerTest : public SoundServerTest {
protected:
    void SetUp() override {
        SoundServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        defaults.setString(QStringLiteral("vellomira.features.app-volume.permissionExplained"),
                           QStringLiteral("true"));
        feature =
            std::make_unique<AppVolumeFeature>(QVersionNumber(14, 2), HotKeyCombos::appVolume,
                                               preferences, hosts(system, scheduler, applications));
    }

    void TearDown() override {
        if (feature) {
            feature->stop();
        }
        SoundServerTest::TearDown();
    }

    const std::shared_ptr<MemoryApplications> applications = std::make_shared<MemoryApplications>();
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::unique_ptr<AppVolumeFeature> feature;
};

TEST_F(MixerOnSoundServerTest, AnApplicationsLevelMuteAndRouteActOnItsRealSound) {
    ToneProcess tone1k({QStringLiteral("--name"), QStringLiteral("Tono"), QStringLiteral("--id"),
                        player, QStringLiteral("--amplitude"), QString::number(amplitude)});
    ASSERT_NE(tone1k.pid(), 0);
    applications->launch({player, QStringLiteral("Tono"), tone1k.pid()});

    feature->start(QUuid::createUuid());
    ASSERT_TRUE(feature->isRunning());
    feature->beginObserving();
    ASSERT_TRUE(SoundServer::waitUntil([&] {
        const auto& rows = feature->rows();
        return std::any_of(rows.begin(), rows.end(),
                           [](const auto& row) { return row.id == player; });
    }));

    // Half way on the slider: a quarter of the amplitude, and nothing of the direct sound.
    feature->setPercent(50, player);
    ASSERT_TRUE(SoundServer::waitUntil([&] { return feature->hasTap(player); }));
    EXPECT_TRUE(
        isNear(amplitude / 4)(SoundServer::awaitLevel(speakers, tone, isNear(amplitude / 4))));

    feature->setOutputs({headphones}, player);
    EXPECT_TRUE(
        isNear(amplitude / 4)(SoundServer::awaitLevel(headphones, tone, isNear(amplitude / 4))));
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(speakers, tone, isNear(0))));

    feature->toggleMute(player);
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(headphones, tone, isNear(0))));
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(speakers, tone, isNear(0))));

    // Back to neutral: the tap goes and the application plays on its own device again.
    feature->toggleMute(player);
    feature->setOutputs({}, player);
    feature->setPercent(100, player);
    ASSERT_TRUE(SoundServer::waitUntil([&] { return !feature->hasTap(player); }));
    EXPECT_TRUE(isNear(amplitude)(SoundServer::awaitLevel(speakers, tone, isNear(amplitude))));
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(headphones, tone, isNear(0))));
    EXPECT_TRUE(SoundServer::waitUntil([&] { return system->aggregateDevices().empty(); }));
}

TEST(MixerWithoutSoundServerTest, IsUnavailableAndSaysWhy) {
    ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:/nonexistent/vellomira/native");
    const auto scheduler = std::make_shared<QtScheduler>();
    const auto audio = std::make_shared<PulseAudioSystem>(*scheduler, 0.5);
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    AppVolumeFeature feature(QVersionNumber(14, 2), HotKeyCombos::appVolume, preferences,
                             hosts(audio, scheduler, std::make_shared<MemoryApplications>()));

    EXPECT_FALSE(feature.isAvailable());
    EXPECT_EQ(feature.unavailableReason(), AppVolumeFeature::needsSoundServerReason);
    EXPECT_THROW(feature.start(QUuid::createUuid()), AppVolumeFeature::StartError);
}

} // namespace
} // namespace vellomira::test
