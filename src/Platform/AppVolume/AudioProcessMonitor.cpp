#include "Platform/AppVolume/AudioProcessMonitor.h"

#include "Features/AppVolume/AppVolumeGrouping.h"

#include <algorithm>

namespace vellomira {

namespace {

using Running = std::vector<Applications::Application>;

const Applications::Application* withPID(const Running& running, qint32 pid) {
    const auto found = std::find_if(running.begin(), running.end(),
                                    [&](const auto& app) { return app.processID == pid; });
    return found == running.end() ? nullptr : &*found;
}

// First hit wins: the application of the process, the first application with the identifier,
// the name the process's audio carries, its name in the process table, the identifier itself.
QString name(AudioSystem& audio, const Running& running, const AudioSystem::Process& process) {
    if (const auto* app = withPID(running, process.pid);
        app && app->name && !app->name->isEmpty()) {
        return *app->name;
    }
    if (!process.bundleID.isEmpty()) {
        for (const auto& app : running) {
            if (app.identifier == process.bundleID && app.name && !app.name->isEmpty()) {
                return *app.name;
            }
        }
    }
    if (!process.name.isEmpty()) {
        return process.name;
    }
    if (const auto info = audio.processInfo(process.pid); info && !info->name.isEmpty()) {
        return info->name;
    }
    return process.bundleID;
}

std::optional<AppAudioRow> row(const Applications::Application& app, qint32 ownPID) {
    if (app.processID == ownPID || !app.identifier || app.identifier->isEmpty()) {
        return std::nullopt;
    }
    return AppAudioRow{
        .id = *app.identifier,
        .name = app.name && !app.name->isEmpty() ? *app.name : *app.identifier,
        .bundleID = *app.identifier,
        .pids = {app.processID},
    };
}

} // namespace

AudioProcessMonitor::AudioProcessMonitor(Reader read, std::shared_ptr<AudioSystem> audio,
                                         std::shared_ptr<Scheduler> scheduler)
    : read_(std::move(read)), audio_(std::move(audio)), scheduler_(std::move(scheduler)) {}

void AudioProcessMonitor::start(Handler onChange) {
    stop();
    onChange_ = std::move(onChange);
    // Both are owned here and end with the monitor, so neither can call a monitor that is gone.
    listener_ = audio_->observe({AudioSystem::Change::processes},
                                [this](const AudioSystem::Event&) { deliver(); });
    timer_ =
        ScopedTimer(*scheduler_, scheduler_->scheduleRepeating(interval, [this] { deliver(); }));
    deliver();
}

void AudioProcessMonitor::stop() {
    timer_.cancel();
    listener_.reset();
    onChange_ = nullptr;
}

void AudioProcessMonitor::deliver() {
    if (onChange_) {
        // A copy: the handler may stop or restart this monitor.
        const Handler handler = onChange_;
        handler(read_());
    }
}

std::optional<ProcessIdentity> AudioProcessMonitor::identity(AudioSystem& audio,
                                                             const Running& running, qint32 pid) {
    const std::optional<AudioSystem::ProcessInfo> info = audio.processInfo(pid);
    if (!info) {
        return std::nullopt;
    }
    ProcessIdentity identity;
    identity.parentPID = info->parentPID;
    if (const auto* app = withPID(running, pid)) {
        identity.bundleID = app->identifier.value_or(QString());
        identity.name = app->name.value_or(QString());
        identity.isRegularApp = true;
    }
    return identity;
}

std::vector<PlayingProcess> AudioProcessMonitor::playingProcesses(AudioSystem& audio,
                                                                  Applications& applications,
                                                                  qint32 ownPID) {
    const std::vector<AudioSystem::Process> processes = audio.processes();
    if (std::none_of(processes.begin(), processes.end(),
                     [&](const auto& p) { return p.isPlaying && p.pid != ownPID; })) {
        return {};
    }
    const Running running = applications.runningApplications();
    std::vector<PlayingProcess> raw;
    std::vector<std::int32_t> pids;
    for (const AudioSystem::Process& process : processes) {
        if (!process.isPlaying || process.pid == ownPID) {
            continue;
        }
        raw.push_back(PlayingProcess{process.pid, process.bundleID, name(audio, running, process)});
        pids.push_back(process.pid);
    }
    const AppGrouping::IdentityTable table =
        AppGrouping::table(pids, [&](std::int32_t pid) { return identity(audio, running, pid); });
    return AppGrouping::group(raw, table);
}

std::vector<AppAudioRow> AudioProcessMonitor::openApps(Applications& applications, qint32 ownPID) {
    std::vector<AppAudioRow> rows;
    for (const auto& app : applications.runningApplications()) {
        if (auto made = row(app, ownPID)) {
            rows.push_back(std::move(*made));
        }
    }
    return rows;
}

std::optional<AppAudioRow> AudioProcessMonitor::frontmost(Applications& applications,
                                                          qint32 ownPID) {
    const std::optional<Applications::Application> front = applications.frontmost();
    return front ? row(*front, ownPID) : std::nullopt;
}

} // namespace vellomira
