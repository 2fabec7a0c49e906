#pragma once

#include "Core/Preferences.h"
#include "Features/AppVolume/Printers.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/ManualWorkQueue.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryAudioSystem.h"
#include "Host/Memory/MemoryHotKeys.h"
#include "Host/Memory/MemoryKeyboardLayout.h"
#include "Host/Memory/MemoryLauncher.h"
#include "Host/Memory/MemorySessionEvents.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Platform/AppVolume/AppVolumeFeature.h"
#include "Platform/AppVolume/ProcessTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vellomira::test {

// Every host of the mixer in memory, on virtual time.
struct MemoryMixerHost {
    // The program's own process.
    static constexpr qint32 ownPID = 4242;

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(*clock);
    std::shared_ptr<ManualWorkQueueFactory> queues = std::make_shared<ManualWorkQueueFactory>();
    std::shared_ptr<MemoryAudioSystem> audio = std::make_shared<MemoryAudioSystem>(*scheduler);
    std::shared_ptr<MemoryApplications> applications = std::make_shared<MemoryApplications>();
    std::shared_ptr<MemoryHotKeys> hotKeys = std::make_shared<MemoryHotKeys>();
    std::shared_ptr<MemoryKeyboardLayout> layout = std::make_shared<MemoryKeyboardLayout>();
    std::shared_ptr<MemorySessionEvents> session = std::make_shared<MemorySessionEvents>();
    std::shared_ptr<MemoryLauncher> launcher = std::make_shared<MemoryLauncher>();

    AppVolumeHosts hosts() const {
        AppVolumeHosts hosts;
        hosts.audio = audio;
        hosts.applications = applications;
        hosts.hotKeys = hotKeys;
        hosts.keyboardLayout = layout;
        hosts.session = session;
        hosts.launcher = launcher;
        hosts.clock = clock;
        hosts.scheduler = scheduler;
        hosts.workQueues = queues;
        hosts.ownProcessID = ownPID;
        return hosts;
    }

    // Runs the main thread and every queue until nothing is left to do now.
    void settle() {
        for (int ran = 1; ran > 0;) {
            ran = scheduler->runPending() + queues->drainAll();
        }
    }
    // Lets virtual time pass, everything that falls due running (queues drained on the way).
    void advance(double seconds) {
        settle();
        const double end = clock->uptime() + seconds;
        for (;;) {
            const double next = scheduler->secondsUntilNextTimer();
            if (next < 0 || clock->uptime() + next > end) {
                break;
            }
            // A hair past the due time: the clock's sum may land an ulp short of it.
            scheduler->advance(std::min(next + 1e-9, end - clock->uptime()));
            settle();
        }
        scheduler->advance(end - clock->uptime());
        settle();
    }
    // The tasks waiting on the shared setup queue: creations not yet made.
    int pendingCreations() const {
        const auto setup = queues->queue(ProcessTap::setupQueueLabel);
        return setup ? setup->pendingCount() : 0;
    }

    static AudioSystem::Device device(const QString& uid, const QString& name, double rate = 48000,
                                      int channels = 2) {
        AudioSystem::Device device;
        device.uid = uid;
        device.name = name;
        device.volumes = {{0, 0.5f}};
        device.mutes = {{0, false}};
        device.channels = channels;
        device.transport = 0x626c746e; // 'bltn'
        device.sampleRate = rate;
        device.sampleRateRanges = {{44100, 48000}};
        return device;
    }
};

// A mixer over the in-memory host, built the way the program builds it (the live functions,
// taps made by ProcessTap on the shared setup queue), with a speaker as the default output.
struct MixerTest : ::testing::Test {
    static inline const QString speakers = QStringLiteral("speakers");
    static inline const QString headphones = QStringLiteral("headphones");
    static inline const QString player = QStringLiteral("org.example.Player");
    static inline const QString browser = QStringLiteral("org.example.Browser");

    MemoryMixerHost host;
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::unique_ptr<AppVolumeFeature> feature;

    MixerTest() {
        host.audio->addDevice(AudioSystem::Direction::output,
                              MemoryMixerHost::device(speakers, QStringLiteral("Altavoces")));
        host.audio->changeDefault(AudioSystem::Direction::output, speakers);
        host.scheduler->runPending();
    }

    std::unique_ptr<AppVolumeFeature> makeFeature(QVersionNumber version = QVersionNumber(14, 2)) {
        return std::make_unique<AppVolumeFeature>(version, HotKeyCombos::appVolume, preferences,
                                                  host.hosts());
    }

    void start() {
        if (!feature) {
            feature = makeFeature();
        }
        ASSERT_NO_THROW(feature->start(QUuid::createUuid()));
        ASSERT_TRUE(feature->isRunning());
        host.settle();
    }

    // The user has accepted the explanation before.
    void explained() {
        defaults.setString(key(QStringLiteral("permissionExplained")), QStringLiteral("true"));
    }

    static QString key(const QString& name) {
        return QStringLiteral("vellomira.features.app-volume.") + name;
    }
    std::optional<QString> stored(const QString& name) const {
        return defaults.stringValue(key(name));
    }

    // An application starts playing: its window and its stream.
    void play(qint32 pid, const QString& bundleID, const QString& name) {
        host.applications->launch({bundleID, name, pid});
        host.audio->play(pid, bundleID, name);
        host.settle();
    }

    std::shared_ptr<MemoryAudioSystem::MemoryTap> tap(qint32 pid) const {
        return host.audio->runningTap(pid);
    }

    // The gain a tap applies once its ramp has settled: a steady input long enough for the
    // whole 30 ms ramp, then the last sample of the first output over the input.
    static float settledGain(MemoryAudioSystem::MemoryTap& tap, float sample = 0.25f) {
        const std::vector<float> input(2 * 4800, sample);
        const auto output = tap.process(input);
        return output.front().back() / sample;
    }
};

} // namespace vellomira::test
