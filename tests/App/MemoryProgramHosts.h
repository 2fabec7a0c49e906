#pragma once

#include "App/BuiltInFeatures.h"
#include "Host/Memory/MemoryAudioSystem.h"
#include "Host/Memory/MemoryEventTaps.h"
#include "Host/Memory/MemorySessionEvents.h"
#include "Host/Memory/MemoryWindowFocusSource.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"

#include <QVersionNumber>
#include <memory>

namespace vellomira::test {

// Every host the program's five utilities are built from, in memory and on virtual time, one
// of each service and shared as the program entry shares them: the clipboard's hosts with
// event taps, other applications' windows and a sound server beside them, and no file manager
// (as on Linux).
struct MemoryProgramHosts {
    // The program's own process.
    static constexpr qint32 ownProcessID = 4242;

    MemoryClipboardHost clipboard;
    std::shared_ptr<MemoryEventTaps> taps = std::make_shared<MemoryEventTaps>();
    std::shared_ptr<MemoryWindowFocusSource> windows =
        std::make_shared<MemoryWindowFocusSource>(clipboard.clock.get());
    std::shared_ptr<MemoryAudioSystem> audio =
        std::make_shared<MemoryAudioSystem>(*clipboard.scheduler);
    std::shared_ptr<MemorySessionEvents> sessions = std::make_shared<MemorySessionEvents>();
    QVersionNumber osVersion{14, 2};
    // The file manager the file-manager utilities work with; none, as on Linux, unless a test
    // gives one.
    std::shared_ptr<AccessibilityTree> fileManager;
    std::shared_ptr<BundleResources> fileManagerBundles;

    MemoryProgramHosts() {
        AudioSystem::Device speakers;
        speakers.uid = QStringLiteral("speakers");
        speakers.name = QStringLiteral("Altavoces");
        speakers.volumes = {{0, 0.5f}};
        speakers.mutes = {{0, false}};
        speakers.channels = 2;
        speakers.sampleRate = 48000;
        audio->addDevice(AudioSystem::Direction::output, speakers);
        audio->changeDefault(AudioSystem::Direction::output, speakers.uid);
        clipboard.scheduler->runPending();
    }

    BuiltInFeatures::Hosts hosts() const {
        BuiltInFeatures::Hosts hosts;
        hosts.rightClick.eventTaps = taps;
        hosts.rightClick.poster = clipboard.poster;
        hosts.rightClick.applications = clipboard.applications;
        hosts.rightClick.windows = windows;
        hosts.rightClick.clock = clipboard.clock;
        hosts.rightClick.scheduler = clipboard.scheduler;
        hosts.rightClick.workQueues = clipboard.queues;
        hosts.rightClick.ownProcessID = ownProcessID;
        // The in-memory queues run on the test's thread, which the utility takes for a queue's.
        hosts.rightClick.isMainThread = [] { return false; };
        hosts.rightClick.pause = [clock = clipboard.clock](double seconds) {
            clock->advance(seconds);
        };

        hosts.finder.applications = clipboard.applications;
        hosts.finder.eventTaps = taps;
        hosts.finder.keyPoster = clipboard.poster;
        hosts.finder.pasteboard = clipboard.pasteboard;
        hosts.finder.system = clipboard.system;
        hosts.finder.clock = clipboard.clock;
        hosts.finder.scheduler = clipboard.scheduler;
        hosts.finder.workQueues = clipboard.queues;
        hosts.finder.accessibility = fileManager;
        hosts.finder.bundles = fileManagerBundles;

        hosts.clipboard = clipboard.hosts();

        hosts.appVolume.audio = audio;
        hosts.appVolume.applications = clipboard.applications;
        hosts.appVolume.hotKeys = clipboard.hotKeys;
        hosts.appVolume.keyboardLayout = clipboard.layout;
        hosts.appVolume.session = sessions;
        hosts.appVolume.launcher = clipboard.launcher;
        hosts.appVolume.clock = clipboard.clock;
        hosts.appVolume.scheduler = clipboard.scheduler;
        hosts.appVolume.workQueues = clipboard.queues;
        hosts.appVolume.ownProcessID = ownProcessID;

        hosts.osVersion = osVersion;
        return hosts;
    }
};

} // namespace vellomira::test
