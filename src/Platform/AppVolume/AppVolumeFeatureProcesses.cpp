#include "Host/Applications.h"
#include "Host/Launcher.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include <algorithm>

// The processes that play audio, the panel's list of applications with its one-minute memory,
// the panel's opening and closing, and the applications' icons.

namespace vellomira {

void AppVolumeFeature::beginObserving() {
    if (!isRunning_) {
        return;
    }
    panelOpen_ = true;
    // Each opening starts the memory of earlier sounds afresh.
    roster_.reset();
    AppVolumePermission retried = permission_;
    retried.retry();
    setPermission(retried);
    startMonitor();
    updateOutputWatch();
    refreshOutputs();
}

void AppVolumeFeature::endObserving() {
    panelOpen_ = false;
    setOutputDevices({});
    setInputDevices({});
    setDeviceInfo({});
    declineExplanation();
    updateMonitoring();
}

void AppVolumeFeature::startMonitor() {
    const std::weak_ptr<int> alive = alive_;
    monitor_.start([this, alive](const std::vector<PlayingProcess>& processes) {
        if (alive.lock()) {
            apply(processes, currentDate());
            inReading_ = false;
        }
    });
}

std::vector<PlayingProcess> AppVolumeFeature::readPlaying() {
    runningApps_ = environment_.runningApps();
    inReading_ = true;
    return environment_.readProcesses(*runningApps_);
}

const AppVolumeEnvironment::Running& AppVolumeFeature::runningApps() {
    if (!inReading_ || !runningApps_) {
        runningApps_ = environment_.runningApps();
    }
    return *runningApps_;
}

std::vector<PlayingProcess> AppVolumeFeature::playingOnly(std::vector<PlayingProcess> processes) {
    std::erase_if(processes, [](const PlayingProcess& process) { return process.isPaused; });
    return processes;
}

void AppVolumeFeature::apply(const std::vector<PlayingProcess>& processes, Date now) {
    now_ = now;
    heldRows_ = AppAudioRow::rows(processes);
    setPlayedDevices(processes);
    std::vector<AppAudioRow> rows = AppAudioRow::rows(playingOnly(processes));
    noteStarts(rows, now);
    setRows(std::move(rows));
    refreshList();
    // After every reading, changed or not: the 30 s of a quiet tap are counted here.
    reconcile();
}

void AppVolumeFeature::setPlayedDevices(const std::vector<PlayingProcess>& processes) {
    QHash<QString, QString> devices;
    for (const AppAudioRow& row : heldRows_) {
        for (const qint32 pid : row.pids) {
            const auto process =
                std::find_if(processes.begin(), processes.end(),
                             [pid](const PlayingProcess& p) { return p.pid == pid; });
            if (process != processes.end() && !process->device.isEmpty()) {
                devices.insert(row.id, process->device);
                break;
            }
        }
    }
    if (playedDevices_ != devices) {
        playedDevices_ = std::move(devices);
        Q_EMIT playedOutputsChanged();
    }
}

void AppVolumeFeature::setRows(std::vector<AppAudioRow> rows) {
    if (rows_ != rows) {
        rows_ = std::move(rows);
        Q_EMIT rowsChanged();
    }
}

void AppVolumeFeature::noteStarts(const std::vector<AppAudioRow>& rows, Date at) {
    QSet<QString> present;
    for (const AppAudioRow& row : rows) {
        present.insert(row.id);
    }
    for (auto it = startedPlaying_.begin(); it != startedPlaying_.end();) {
        it = present.contains(it.key()) ? std::next(it) : startedPlaying_.erase(it);
    }
    for (const AppAudioRow& row : rows) {
        if (!startedPlaying_.contains(row.id)) {
            startedPlaying_.insert(row.id, at);
        }
    }
}

void AppVolumeFeature::refreshList() {
    const std::vector<AppAudioRow> open =
        panelOpen_ ? environment_.readOpenApps(runningApps()) : std::vector<AppAudioRow>();
    QSet<QString> ignored;
    for (auto it = ignoredApps_.cbegin(); it != ignoredApps_.cend(); ++it) {
        ignored.insert(it.key());
    }
    roster_.update(rows_, open, ignored, now_);
    if (listRows_ != roster_.rows()) {
        listRows_ = roster_.rows();
        forgetUnlistedIcons();
        Q_EMIT listRowsChanged();
    }
    if (playingIDs_ != roster_.playingIDs()) {
        playingIDs_ = roster_.playingIDs();
        Q_EMIT playingIDsChanged();
    }
}

void AppVolumeFeature::forgetUnlistedIcons() {
    // The listed rows are the roster's.
    icons_.removeIf([&](const auto& entry) { return !roster_.lists(entry.key()); });
}

void AppVolumeFeature::applicationsChanged() {
    // An icon found stays: only what was not found may be now.
    const auto forgotten =
        icons_.removeIf([](const auto& entry) { return entry.value().isEmpty(); });
    if (forgotten > 0) {
        Q_EMIT iconsChanged();
    }
}

void AppVolumeFeature::clearRows() {
    rows_.clear();
    heldRows_.clear();
    playedDevices_.clear();
    icons_.clear();
    runningApps_.reset();
    roster_.reset();
    listRows_.clear();
    playingIDs_.clear();
    Q_EMIT rowsChanged();
    Q_EMIT listRowsChanged();
    Q_EMIT playingIDsChanged();
}

QByteArray AppVolumeFeature::icon(const AppAudioRow& row) {
    // Kept while the row is listed: hundreds of applications may come and go in a minute.
    if (const auto cached = icons_.constFind(row.id); cached != icons_.cend()) {
        return *cached;
    }
    Launcher* launcher = environment_.hosts.launcher.get();
    std::optional<QByteArray> found;
    if (launcher != nullptr && row.bundleID) {
        found = launcher->applicationIcon(*row.bundleID);
    }
    if (!found && launcher != nullptr) {
        // The row's processes as the reading that listed them found them running.
        if (!runningApps_) {
            runningApps_ = environment_.runningApps();
        }
        for (const qint32 pid : row.pids) {
            for (const auto& app : *runningApps_) {
                if (app.processID == pid && app.identifier) {
                    found = launcher->applicationIcon(*app.identifier);
                }
            }
            if (found) {
                break;
            }
        }
    }
    const QByteArray icon = found.value_or(QByteArray());
    icons_.insert(row.id, icon);
    return icon;
}

} // namespace vellomira
