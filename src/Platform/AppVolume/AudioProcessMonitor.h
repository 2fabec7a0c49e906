#pragma once

#include "Features/AppVolume/AppAudioRow.h"
#include "Features/AppVolume/PlayingProcess.h"
#include "Host/Applications.h"
#include "Host/AudioSystem.h"
#include "Host/Scheduler.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vellomira {

// Watches which processes play audio: a reading after the server says its processes changed,
// and every 2 s besides (a process that pauses tells nobody on some servers). Main thread only.
class AudioProcessMonitor {
public:
    using Reader = std::function<std::vector<PlayingProcess>()>;
    using Handler = std::function<void(const std::vector<PlayingProcess>&)>;
    using Running = std::vector<Applications::Application>;

    static constexpr double interval = 2.0;

    // What the process table told of the processes that have streams and of their ancestors,
    // kept while a reading still needs them: a reading of hundreds of processes would
    // otherwise read as many files every time. A process's parent changes only when its parent
    // ends; its children are then orphans of the application that quit, whose windows went
    // with it, so that no regular application is found above them either way.
    class KnownProcesses {
    public:
        // Asks `audio` the first time only.
        std::optional<AudioSystem::ProcessInfo> info(AudioSystem& audio, qint32 pid);
        // Forgets every process but those of `pids`.
        void keepOnly(const std::vector<qint32>& pids);
        std::size_t size() const { return entries_.size(); }

    private:
        std::unordered_map<qint32, std::optional<AudioSystem::ProcessInfo>> entries_;
    };

    // `audio` gives the change notifications; the readings come from `read`.
    AudioProcessMonitor(Reader read, std::shared_ptr<AudioSystem> audio,
                        std::shared_ptr<Scheduler> scheduler);

    // (Re)starts, and delivers one reading at once.
    void start(Handler onChange);
    // A stopped monitor delivers nothing, not even a notification already on its way.
    void stop();
    bool isRunning() const { return timer_.isActive(); }

    // The live readers. `ownPID` is the program's process, never part of a reading; `running`
    // holds the running applications, asked once for all the readers of one reading.

    // The processes with streams, playing or paused, each helper folded into the regular
    // application it descends from.
    static std::vector<PlayingProcess> playingProcesses(AudioSystem& audio, const Running& running,
                                                        qint32 ownPID, KnownProcesses& known);
    // The running regular applications that have an identifier.
    static std::vector<AppAudioRow> openApps(const Running& running, qint32 ownPID);
    static std::optional<AppAudioRow> frontmost(Applications& applications, qint32 ownPID);

private:
    void deliver();
    // Many changes come at once (hundreds of processes start together): one reading, after
    // them all, answers every notification of them.
    void readSoon();

    Reader read_;
    std::shared_ptr<AudioSystem> audio_;
    std::shared_ptr<Scheduler> scheduler_;
    Handler onChange_;
    ScopedTimer timer_;
    ScopedTimer pendingReading_;
    std::unique_ptr<AudioSystem::Observation> listener_;
};

} // namespace vellomira
