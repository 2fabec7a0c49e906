#include "Platform/AppVolume/AppVolumeFeature.h"
#include "Platform/AppVolume/StringDictionary.h"

#include <algorithm>

// Output and input devices: reading them when they change, the user's writes with the quiet
// period that follows them, hiding, the inspector; and the output priority with the device
// watch it needs.

namespace vellomira {

namespace {

// Device notifications are the echo of the mixer's own writes until this long after the last
// of a burst (a slider drag); one read follows then.
constexpr double ownWriteQuiet = 0.3;

std::vector<OutputDevice> replacingDefault(const QString& uid, std::vector<OutputDevice> devices) {
    for (OutputDevice& device : devices) {
        device.isDefault = device.uid == uid;
    }
    return devices;
}

std::vector<OutputDevice> replacingVolume(float volume, const QString& uid,
                                          std::vector<OutputDevice> devices) {
    for (OutputDevice& device : devices) {
        if (device.uid == uid) {
            device.volume = volume;
        }
    }
    return devices;
}

std::vector<OutputDevice> replacingMuted(const QString& uid, std::vector<OutputDevice> devices) {
    for (OutputDevice& device : devices) {
        if (device.uid == uid && device.isMuted) {
            device.isMuted = !*device.isMuted;
        }
    }
    return devices;
}

const OutputDevice* find(const std::vector<OutputDevice>& devices, const QString& uid) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const OutputDevice& device) { return device.uid == uid; });
    return found == devices.end() ? nullptr : &*found;
}

QSet<QString> keys(const QMap<QString, QString>& map) {
    QSet<QString> result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        result.insert(it.key());
    }
    return result;
}

} // namespace

void AppVolumeFeature::devicesChanged() {
    if (ownVolumeWriteAt_ && uptime() - *ownVolumeWriteAt_ < ownWriteQuiet) {
        return;
    }
    // Several notifications in one turn of the main thread make one read.
    if (devicesReadPending_) {
        return;
    }
    devicesReadPending_ = true;
    const std::weak_ptr<int> alive = alive_;
    scheduler().post([this, alive] {
        if (!alive.lock()) {
            return;
        }
        devicesReadPending_ = false;
        if (isRunning_) {
            readDevices();
        }
    });
}

void AppVolumeFeature::readDevices() {
    std::vector<OutputDevice> devices = environment_.outputs.read();
    if (panelOpen_) {
        publishOutputs(devices);
        publishInputs();
    }
    if (const std::optional<QString> target = priority_.target(knownDevices_, devices)) {
        environment_.outputs.setDefault(*target);
    }
    knownDevices_ = devices;
    setPriorityRows(priority_.rows(devices));
    reconcile();
}

void AppVolumeFeature::publishOutputs(std::vector<OutputDevice> devices) {
    setOutputDevices(OutputDevice::ordered(OutputDevice::visible(devices, keys(hiddenDevices_))));
}

void AppVolumeFeature::publishInputs() {
    setInputDevices(OutputDevice::ordered(
        OutputDevice::visible(environment_.outputs.readInputs(), keys(hiddenDevices_))));
}

void AppVolumeFeature::refreshOutputs() {
    publishOutputs(environment_.outputs.read());
    publishInputs();
    if (!deviceInfo_.isEmpty()) {
        inspect(deviceInfo_.firstKey());
    }
}

void AppVolumeFeature::volumeWritten() {
    ownVolumeWriteAt_ = uptime();
    const std::weak_ptr<int> alive = alive_;
    pendingDeviceRead_ =
        ScopedTimer(scheduler(), scheduler().schedule(ownWriteQuiet, [this, alive] {
            if (alive.lock() && isRunning_) {
                ownVolumeWriteAt_.reset();
                devicesChanged();
            }
        }));
}

void AppVolumeFeature::setOutputDevices(std::vector<OutputDevice> devices) {
    if (outputDevices_ != devices) {
        outputDevices_ = std::move(devices);
        Q_EMIT outputDevicesChanged();
    }
}

void AppVolumeFeature::setInputDevices(std::vector<OutputDevice> devices) {
    if (inputDevices_ != devices) {
        inputDevices_ = std::move(devices);
        Q_EMIT inputDevicesChanged();
    }
}

void AppVolumeFeature::setDeviceInfo(QMap<QString, DeviceInfo> info) {
    deviceInfo_ = std::move(info);
    Q_EMIT deviceInfoChanged();
}

void AppVolumeFeature::setPriorityRows(std::vector<OutputPriority::Row> rows) {
    if (priorityRows_ != rows) {
        priorityRows_ = std::move(rows);
        Q_EMIT priorityRowsChanged();
    }
}

void AppVolumeFeature::makeDefaultOutput(const QString& uid) {
    environment_.outputs.setDefault(uid);
    setOutputDevices(OutputDevice::ordered(replacingDefault(uid, outputDevices_)));
    volumeWritten();
}

void AppVolumeFeature::makeDefaultInput(const QString& uid) {
    environment_.outputs.setDefaultInput(uid);
    setInputDevices(OutputDevice::ordered(replacingDefault(uid, inputDevices_)));
    volumeWritten();
}

void AppVolumeFeature::setOutputVolume(float volume, const QString& uid) {
    environment_.outputs.setVolume(uid, volume);
    setOutputDevices(replacingVolume(volume, uid, outputDevices_));
    volumeWritten();
}

void AppVolumeFeature::setInputVolume(float volume, const QString& uid) {
    environment_.outputs.setInputVolume(uid, volume);
    setInputDevices(replacingVolume(volume, uid, inputDevices_));
    volumeWritten();
}

void AppVolumeFeature::toggleOutputMute(const QString& uid) {
    const OutputDevice* device = find(outputDevices_, uid);
    if (device == nullptr || !device->isMuted) {
        return;
    }
    environment_.outputs.setMuted(uid, !*device->isMuted);
    setOutputDevices(replacingMuted(uid, outputDevices_));
    volumeWritten();
}

void AppVolumeFeature::toggleInputMute(const QString& uid) {
    const OutputDevice* device = find(inputDevices_, uid);
    if (device == nullptr || !device->isMuted) {
        return;
    }
    environment_.outputs.setInputMuted(uid, !*device->isMuted);
    setInputDevices(replacingMuted(uid, inputDevices_));
    volumeWritten();
}

void AppVolumeFeature::hideDevice(const QString& uid) {
    const OutputDevice* device = find(outputDevices_, uid);
    if (device == nullptr) {
        device = find(inputDevices_, uid);
    }
    if (device == nullptr) {
        return;
    }
    hiddenDevices_.insert(uid, device->name);
    Q_EMIT hiddenDevicesChanged();
    saveHidden();
    refreshOutputs();
}

void AppVolumeFeature::showDevice(const QString& uid) {
    if (hiddenDevices_.remove(uid) == 0) {
        return;
    }
    Q_EMIT hiddenDevicesChanged();
    saveHidden();
    if (panelOpen_) {
        refreshOutputs();
    }
}

void AppVolumeFeature::saveHidden() {
    writeString(QStringLiteral("hiddenDevices"), StringDictionary::encode(hiddenDevices_));
}

void AppVolumeFeature::inspect(const std::optional<QString>& uid) {
    QMap<QString, DeviceInfo> info;
    if (uid) {
        if (const std::optional<DeviceInfo> read = environment_.outputs.info(*uid)) {
            info.insert(*uid, *read);
        }
    }
    setDeviceInfo(std::move(info));
}

void AppVolumeFeature::setSampleRate(double rate, const QString& uid) {
    environment_.outputs.setSampleRate(uid, rate);
    refreshOutputs();
}

void AppVolumeFeature::updateOutputWatch() {
    const bool needed = isRunning_ && (panelOpen_ || levels_.hasOutputs() || !priority_.isEmpty());
    if (!needed) {
        if (stopWatchingOutputs_) {
            const auto stopWatching = std::move(stopWatchingOutputs_);
            stopWatchingOutputs_ = nullptr;
            stopWatching();
        }
        return;
    }
    if (stopWatchingOutputs_) {
        // Restarted, not kept, when the panel opens or closes: per-device volume and mute are
        // watched only while it is open.
        if (watchingLevels_ == panelOpen_) {
            return;
        }
        const auto stopWatching = std::move(stopWatchingOutputs_);
        stopWatchingOutputs_ = nullptr;
        stopWatching();
    } else {
        // The baseline the first change is judged against.
        knownDevices_ = environment_.outputs.read();
    }
    watchingLevels_ = panelOpen_;
    const std::weak_ptr<int> alive = alive_;
    stopWatchingOutputs_ = environment_.outputs.watch(panelOpen_, [this, alive] {
        if (alive.lock()) {
            devicesChanged();
        }
    });
}

void AppVolumeFeature::refreshPriority() {
    priorityRows_ = priority_.rows(environment_.outputs.read());
    Q_EMIT priorityRowsChanged();
}

void AppVolumeFeature::movePriority(const QString& uid, int offset) {
    const std::vector<OutputDevice> connected = environment_.outputs.read();
    priority_.move(uid, offset, connected);
    Q_EMIT priorityChanged();
    priorityRows_ = priority_.rows(connected);
    Q_EMIT priorityRowsChanged();
    writeDocument(QStringLiteral("priority"), priority_.encoded());
    updateOutputWatch();
}

} // namespace vellomira
