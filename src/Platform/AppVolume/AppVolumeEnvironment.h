#pragma once

#include "Features/AppVolume/AppAudioRow.h"
#include "Features/AppVolume/AppVolumeLevel.h"
#include "Features/AppVolume/PlayingProcess.h"
#include "Host/Applications.h"
#include "Platform/AppVolume/AppTapHandle.h"
#include "Platform/AppVolume/OutputDevicesAccess.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellomira {

class AudioSystem;
class Clock;
class HotKeys;
class KeyboardLayoutService;
class Launcher;
class Scheduler;
class SessionEvents;
class WorkQueueFactory;

// The host services the mixer is built from, every one of them required; the program entry
// fills it with the real ones, tests with the in-memory ones.
struct AppVolumeHosts {
    std::shared_ptr<AudioSystem> audio;
    std::shared_ptr<Applications> applications;
    std::shared_ptr<HotKeys> hotKeys;
    std::shared_ptr<KeyboardLayoutService> keyboardLayout;
    std::shared_ptr<SessionEvents> session;
    std::shared_ptr<Launcher> launcher;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<WorkQueueFactory> workQueues;
    // The program's own process: never listed, never an exclusive user that counts.
    qint32 ownProcessID = 0;
};

// The mixer's way to the operating system: the functions it calls, each replaceable by a test,
// and the services the design reaches without such a function (timers, hot keys, layouts,
// session notifications, icons). Every function is called on the main thread.
struct AppVolumeEnvironment {
    // `gain` is where the tap's gain starts; `level` is what it is made for, from which it
    // moves there at once and takes the way that level needs.
    using StartTap =
        std::function<void(std::vector<qint32> pids, float gain, QStringList outputUIDs,
                           const AppVolumeLevel& level, std::function<void(AppTapResult)> done)>;
    // Calls `fire` after `delay` seconds and then every `interval` seconds until the returned
    // function is called.
    using StartRepeat = std::function<std::function<void()>(double delay, double interval,
                                                            std::function<void()> fire)>;

    using Running = std::vector<Applications::Application>;

    // Makes a tap off the main thread; `done` comes on the main thread.
    StartTap startTap;
    // Lets go, off the main thread and after the taps' work asked before, of what an earlier run
    // that died left on the applications' streams (AudioSystem::releaseEarlierRun()).
    std::function<void()> releaseEarlierRun;
    // The running applications, asked once for everything one reading needs of them: the
    // windowing system answers each question with a round trip per window.
    std::function<Running()> runningApps;
    // The playing processes, helpers folded into their applications.
    std::function<std::vector<PlayingProcess>(const Running& running)> readProcesses;
    std::function<std::vector<AppAudioRow>(const Running& running)> readOpenApps;
    std::function<std::optional<AppAudioRow>()> frontmostApp;
    OutputDevicesAccess outputs;
    // The alert volume is read and written off the main thread, since the server may take its
    // time to answer; `done` comes on the main thread, with none when it cannot be read.
    std::function<void(std::function<void(std::optional<int>)> done)> readAlertVolume;
    std::function<void(int percent)> writeAlertVolume;
    StartRepeat startRepeat;

    AppVolumeHosts hosts;

    static const QString alertQueueLabel;

    // Every function over the given services, taps made on the shared setup queue and torn
    // down on the shared teardown queue.
    static AppVolumeEnvironment live(const AppVolumeHosts& hosts);
    // The key repeat on the scheduler.
    static StartRepeat liveRepeat(std::shared_ptr<Scheduler> scheduler);
};

} // namespace vellomira
