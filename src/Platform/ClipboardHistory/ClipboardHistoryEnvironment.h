#pragma once

#include "Platform/ClipboardHistory/KeyProvider.h"
#include "Platform/ClipboardHistory/SourceApp.h"
#include "Support/Date.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vellomira {

class AppDirectories;
class Applications;
class Clock;
class FileSystem;
class HotKeys;
class ImageCodec;
class InputEventPoster;
class KeyboardLayoutService;
class Launcher;
class Pasteboard;
class PathWatcher;
class PrimarySelection;
class Scheduler;
class SecretStore;
class SoundPlayer;
class SystemEnvironment;
class WebFetcher;
class WorkQueueFactory;

// The host services the clipboard history is built from; the program entry fills it with the
// real ones, tests with the in-memory ones.
struct ClipboardHistoryHosts {
    // The program's identifier; absent when it has none.
    std::optional<QString> bundleIdentifier;
    std::shared_ptr<AppDirectories> directories;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<Applications> applications;
    std::shared_ptr<SystemEnvironment> system;
    std::shared_ptr<SoundPlayer> sound;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<WorkQueueFactory> workQueues;
    std::shared_ptr<FileSystem> files;
    // Tells when the history's folder is removed under the running program; without it that is
    // found at the next save or copy.
    std::shared_ptr<PathWatcher> pathWatcher;
    std::shared_ptr<HotKeys> hotKeys;
    std::shared_ptr<KeyboardLayoutService> keyboardLayout;
    std::shared_ptr<InputEventPoster> keyPoster;
    // Where the session has one: X terminals paste only from it.
    std::shared_ptr<PrimarySelection> primarySelection;
    std::shared_ptr<Launcher> launcher;
    std::shared_ptr<WebFetcher> webFetcher;
    std::shared_ptr<ImageCodec> images;
};

// The clipboard history's one way to the operating system. A plain value: copies share the
// services.
struct ClipboardHistoryEnvironment {
    // The identifier used when the program has none.
    static const QString fallbackIdentifier;

    std::shared_ptr<Pasteboard> pasteboard;
    // The history's directory: the data directory, the identifier, then "ClipboardHistory".
    QString rootDirectory;
    QString temporaryDirectory;
    // Written under the pasteboard's source marker.
    QString sourceIdentifier;
    std::shared_ptr<KeyProvider> keyProvider;
    // Main thread.
    std::function<std::optional<SourceApp>()> frontmostApp;
    // Main thread.
    std::function<bool()> isAccessibilityTrusted;
    // Any thread; may block briefly while the windowing system answers.
    std::function<std::optional<QString>(qint32 processID)> windowTitle;
    // Main thread.
    std::function<void()> playSound;
    // Main thread.
    std::function<Date()> now;
    double pollInterval = 0.5;

    // The services the functions above are built on, and those the design reaches without a
    // seam (timers, queues, files, hot keys, layouts, posted keys, the workspace, the web,
    // pictures).
    ClipboardHistoryHosts hosts;

    // The environment over the given services; cannot fail. It makes no directory of the
    // history (the disk store does), though asking the host for the temporary directory may
    // make the private one it stands for.
    static ClipboardHistoryEnvironment live(const ClipboardHistoryHosts& hosts);
};

} // namespace vellomira
