#pragma once

#include "Features/AppVolume/AppAudioRow.h"
#include "Features/AppVolume/PlayingProcess.h"
#include "Host/Applications.h"
#include "Host/AudioSystem.h"
#include "Host/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellomira {

// Watches which processes play audio: a reading whenever the server says its processes
// changed, and every 2 s besides (a process that pauses tells nobody on some servers). Main
// thread only.
class AudioProcessMonitor {
public:
    using Reader = std::function<std::vector<PlayingProcess>()>;
    using Handler = std::function<void(const std::vector<PlayingProcess>&)>;

    static constexpr double interval = 2.0;

    // `audio` gives the change notifications; the readings come from `read`.
    AudioProcessMonitor(Reader read, std::shared_ptr<AudioSystem> audio,
                        std::shared_ptr<Scheduler> scheduler);

    // (Re)starts, and delivers one reading at once.
    void start(Handler onChange);
    // A stopped monitor delivers nothing, not even a notification already on its way.
    void stop();
    bool isRunning() const { return timer_.isActive(); }

    // The live readers. `ownPID` is the program's process, never part of a reading.

    // The playing processes, each helper folded into the regular application it descends
    // from.
    static std::vector<PlayingProcess> playingProcesses(AudioSystem& audio,
                                                        Applications& applications, qint32 ownPID);
    // The parent, identifier, name and kind of a process; none when it does not exist.
    static std::optional<ProcessIdentity>
    identity(AudioSystem& audio, const std::vector<Applications::Application>& running, qint32 pid);
    // The running regular applications that have an identifier.
    static std::vector<AppAudioRow> openApps(Applications& applications, qint32 ownPID);
    static std::optional<AppAudioRow> frontmost(Applications& applications, qint32 ownPID);

private:
    void deliver();

    Reader read_;
    std::shared_ptr<AudioSystem> audio_;
    std::shared_ptr<Scheduler> scheduler_;
    Handler onChange_;
    ScopedTimer timer_;
    std::unique_ptr<AudioSystem::Observation> listener_;
};

} // namespace vellomira
