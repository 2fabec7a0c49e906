#pragma once

#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/ManualWorkQueue.h"
#include "Host/Memory/MemoryAppDirectories.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryFileSystem.h"
#include "Host/Memory/MemoryHotKeys.h"
#include "Host/Memory/MemoryImageCodec.h"
#include "Host/Memory/MemoryInputEventPoster.h"
#include "Host/Memory/MemoryKeyboardLayout.h"
#include "Host/Memory/MemoryLauncher.h"
#include "Host/Memory/MemoryPasteboard.h"
#include "Host/Memory/MemoryPathWatcher.h"
#include "Host/Memory/MemoryPrimarySelection.h"
#include "Host/Memory/MemorySecretStore.h"
#include "Host/Memory/MemorySoundPlayer.h"
#include "Host/Memory/MemorySystemEnvironment.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Host/Memory/MemoryWebFetcher.h"
#include "Platform/ClipboardHistory/ClipboardHistoryEnvironment.h"
#include "Platform/ClipboardHistory/KeychainKeyProvider.h"

#include <memory>

namespace vellomira::test {

// Every host service of the clipboard history in memory, on virtual time.
struct MemoryClipboardHost {
    static inline const QString bundle = QStringLiteral("app.vellomira");
    static inline const QString root =
        QStringLiteral("/home/ana/.local/share/app.vellomira/ClipboardHistory");
    static inline const QString temporary = QStringLiteral("/run/user/1000");
    static inline const QString keyService = QStringLiteral("app.vellomira.clipboard-history");
    static inline const QString keyAccount = QStringLiteral("history-key");

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(*clock);
    std::shared_ptr<ManualWorkQueueFactory> queues = std::make_shared<ManualWorkQueueFactory>();
    std::shared_ptr<MemoryFileSystem> files = std::make_shared<MemoryFileSystem>();
    std::shared_ptr<MemoryPathWatcher> paths = std::make_shared<MemoryPathWatcher>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<MemoryApplications> applications = std::make_shared<MemoryApplications>();
    std::shared_ptr<MemorySystemEnvironment> system = std::make_shared<MemorySystemEnvironment>();
    std::shared_ptr<MemorySoundPlayer> sound = std::make_shared<MemorySoundPlayer>();
    std::shared_ptr<MemoryHotKeys> hotKeys = std::make_shared<MemoryHotKeys>();
    std::shared_ptr<MemoryKeyboardLayout> layout = std::make_shared<MemoryKeyboardLayout>();
    std::shared_ptr<MemoryInputEventPoster> poster = std::make_shared<MemoryInputEventPoster>();
    std::shared_ptr<MemoryLauncher> launcher = std::make_shared<MemoryLauncher>();
    std::shared_ptr<MemoryWebFetcher> web = std::make_shared<MemoryWebFetcher>();
    std::shared_ptr<MemoryImageCodec> images = std::make_shared<MemoryImageCodec>();
    std::shared_ptr<MemoryPrimarySelection> primary = std::make_shared<MemoryPrimarySelection>();

    MemoryClipboardHost() { files->putDirectory(temporary, 0700); }

    ClipboardHistoryHosts hosts() const {
        ClipboardHistoryHosts hosts;
        hosts.bundleIdentifier = bundle;
        hosts.directories = std::make_shared<MemoryAppDirectories>(
            QStringLiteral("/home/ana/.local/share"), temporary);
        hosts.pasteboard = pasteboard;
        hosts.secrets = secrets;
        hosts.applications = applications;
        hosts.system = system;
        hosts.sound = sound;
        hosts.clock = clock;
        hosts.scheduler = scheduler;
        hosts.workQueues = queues;
        hosts.files = files;
        hosts.pathWatcher = paths;
        hosts.hotKeys = hotKeys;
        hosts.keyboardLayout = layout;
        hosts.keyPoster = poster;
        hosts.primarySelection = primary;
        hosts.launcher = launcher;
        hosts.webFetcher = web;
        hosts.images = images;
        return hosts;
    }

    ClipboardHistoryEnvironment environment() const {
        return ClipboardHistoryEnvironment::live(hosts());
    }

    // Runs queued background work and the main-thread tasks it posts until nothing is left.
    void settle() {
        for (bool progress = true; progress;) {
            progress = queues->drainAll() > 0;
            progress = scheduler->runPending() > 0 || progress;
        }
    }

    // Runs the history's capture queue and the main-thread work it hands back until both are
    // done: what the monitor kept is then in the history, while the other queues (window titles,
    // link previews, saves) wait until the test settles.
    void finishCaptures() {
        const auto queue = queues->queue(QStringLiteral("app.vellomira.clipboard-history.capture"));
        while ((queue ? queue->drain() : 0) + scheduler->runPending() > 0) {
        }
    }

    // Moves virtual time on, running what falls due, then settles.
    void advance(double seconds) {
        scheduler->advance(seconds);
        settle();
    }

    std::optional<QByteArray> key() const { return secrets->item(keyService, keyAccount); }
};

} // namespace vellomira::test
