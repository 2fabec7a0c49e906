#include "Platform/AppVolume/AudioProcessMonitor.h"

#include "Features/AppVolume/AppVolumeGrouping.h"

#include <algorithm>
#include <unordered_set>

namespace vellomira {

namespace {

using Running = AudioProcessMonitor::Running;
using RunningByPID = std::unordered_map<qint32, const Applications::Application*>;

RunningByPID byPID(const Running& running) {
    RunningByPID result;
    for (const auto& app : running) {
        result.emplace(app.processID, &app);
    }
    return result;
}

const Applications::Application* withPID(const RunningByPID& running, qint32 pid) {
    const auto found = running.find(pid);
    return found == running.end() ? nullptr : found->second;
}

// First hit wins: the application of the process, the first application with the identifier,
// the name the process's audio carries, its name in the process table, the identifier itself.
QString nameOf(const Running& running, const RunningByPID& byProcess,
               const AudioSystem::Process& process,
               const std::optional<AudioSystem::ProcessInfo>& info) {
    if (const auto* app = withPID(byProcess, process.pid);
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
    if (info && !info->name.isEmpty()) {
        return info->name;
    }
    return process.bundleID;
}

// The parent, identifier, name and kind of a process; none when it does not exist.
std::optional<ProcessIdentity> identityOf(const RunningByPID& running, qint32 pid,
                                          const std::optional<AudioSystem::ProcessInfo>& info) {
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

std::optional<AppAudioRow> openRow(const Applications::Application& app, qint32 ownPID) {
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

std::optional<AudioSystem::ProcessInfo>
AudioProcessMonitor::KnownProcesses::info(AudioSystem& audio, qint32 pid) {
    if (const auto found = entries_.find(pid); found != entries_.end()) {
        return found->second;
    }
    return entries_[pid] = audio.processInfo(pid);
}

void AudioProcessMonitor::KnownProcesses::keepOnly(const std::vector<qint32>& pids) {
    const std::unordered_set<qint32> kept(pids.begin(), pids.end());
    std::erase_if(entries_, [&](const auto& entry) { return !kept.contains(entry.first); });
}

AudioProcessMonitor::AudioProcessMonitor(Reader read, std::shared_ptr<AudioSystem> audio,
                                         std::shared_ptr<Scheduler> scheduler)
    : read_(std::move(read)), audio_(std::move(audio)), scheduler_(std::move(scheduler)) {}

void AudioProcessMonitor::start(Handler onChange) {
    stop();
    onChange_ = std::move(onChange);
    // All three are owned here and end with the monitor, so none can call a monitor that is
    // gone.
    listener_ = audio_->observe({AudioSystem::Change::processes},
                                [this](const AudioSystem::Event&) { readSoon(); });
    timer_ =
        ScopedTimer(*scheduler_, scheduler_->scheduleRepeating(interval, [this] { deliver(); }));
    deliver();
}

void AudioProcessMonitor::stop() {
    timer_.cancel();
    pendingReading_.cancel();
    listener_.reset();
    onChange_ = nullptr;
}

void AudioProcessMonitor::readSoon() {
    if (pendingReading_.isActive()) {
        return;
    }
    // After the notifications already waiting on the main thread, which it answers too.
    pendingReading_ = ScopedTimer(*scheduler_, scheduler_->schedule(0, [this] {
        pendingReading_.cancel();
        deliver();
    }));
}

void AudioProcessMonitor::deliver() {
    if (onChange_) {
        // A copy: the handler may stop or restart this monitor.
        const Handler handler = onChange_;
        handler(read_());
    }
}

std::vector<PlayingProcess> AudioProcessMonitor::playingProcesses(AudioSystem& audio,
                                                                  const Running& running,
                                                                  qint32 ownPID,
                                                                  KnownProcesses& known) {
    const std::vector<AudioSystem::Process> processes = audio.processes();
    std::vector<qint32> listed;
    listed.reserve(processes.size());
    for (const AudioSystem::Process& process : processes) {
        listed.push_back(process.pid);
    }
    if (std::none_of(processes.begin(), processes.end(),
                     [&](const auto& p) { return p.pid != ownPID; })) {
        known.keepOnly(listed);
        return {};
    }
    const RunningByPID byProcess = byPID(running);
    // What this reading needs is kept: the processes with streams and the ancestors it met.
    std::vector<qint32> needed = listed;
    const auto infoOf = [&](qint32 pid) {
        needed.push_back(pid);
        return known.info(audio, pid);
    };
    std::vector<PlayingProcess> raw;
    std::vector<std::int32_t> pids;
    for (const AudioSystem::Process& process : processes) {
        if (process.pid == ownPID) {
            continue;
        }
        const std::optional<AudioSystem::ProcessInfo> info =
            process.name.isEmpty() ? known.info(audio, process.pid) : std::nullopt;
        raw.push_back(PlayingProcess{process.pid, process.bundleID,
                                     nameOf(running, byProcess, process, info), !process.isPlaying,
                                     process.device});
        pids.push_back(process.pid);
    }
    const AppGrouping::IdentityTable table = AppGrouping::table(
        pids, [&](std::int32_t pid) { return identityOf(byProcess, pid, infoOf(pid)); });
    known.keepOnly(needed);
    return AppGrouping::group(raw, table);
}

std::vector<AppAudioRow> AudioProcessMonitor::openApps(const Running& running, qint32 ownPID) {
    std::vector<AppAudioRow> rows;
    for (const auto& app : running) {
        if (auto made = openRow(app, ownPID)) {
            rows.push_back(std::move(*made));
        }
    }
    return rows;
}

std::optional<AppAudioRow> AudioProcessMonitor::frontmost(Applications& applications,
                                                          qint32 ownPID) {
    const std::optional<Applications::Application> front = applications.frontmost();
    return front ? openRow(*front, ownPID) : std::nullopt;
}

} // namespace vellomira
