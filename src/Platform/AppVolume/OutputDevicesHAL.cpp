#include "Platform/AppVolume/OutputDevicesHAL.h"

#include "Features/AppVolume/AppVolumeCleanup.h"

#include <algorithm>

namespace vellomira::OutputDevicesHAL {

std::vector<quint32> elements(const std::vector<quint32>& settable) {
    const auto has = [&](quint32 element) {
        return std::find(settable.begin(), settable.end(), element) != settable.end();
    };
    if (has(0)) {
        return {0};
    }
    std::vector<quint32> result;
    for (const quint32 channel : {1u, 2u}) {
        if (has(channel)) {
            result.push_back(channel);
        }
    }
    return result;
}

std::vector<quint32> volumeElements(const AudioSystem::Device& device) {
    std::vector<quint32> settable;
    for (const auto& element : device.volumes) {
        settable.push_back(element.element);
    }
    return elements(settable);
}

std::vector<quint32> muteElements(const AudioSystem::Device& device) {
    std::vector<quint32> settable;
    for (const auto& element : device.mutes) {
        settable.push_back(element.element);
    }
    return elements(settable);
}

namespace {

std::optional<float> volume(const AudioSystem::Device& device) {
    const std::vector<quint32> wanted = volumeElements(device);
    if (wanted.empty()) {
        return std::nullopt;
    }
    // Only the values that could be read count: an unreadable channel is no channel at 0.
    float sum = 0;
    int read = 0;
    for (const quint32 element : wanted) {
        for (const auto& value : device.volumes) {
            if (value.element == element && value.volume) {
                sum += *value.volume;
                ++read;
            }
        }
    }
    if (read == 0) {
        return std::nullopt;
    }
    return sum / static_cast<float>(read);
}

std::optional<bool> muted(const AudioSystem::Device& device) {
    const std::vector<quint32> wanted = muteElements(device);
    if (wanted.empty()) {
        return std::nullopt;
    }
    for (const auto& value : device.mutes) {
        if (value.element == wanted.front()) {
            return value.isMuted;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<OutputDevice> devices(AudioSystem& audio, AudioSystem::Direction direction) {
    const std::optional<QString> defaultUID = audio.defaultDevice(direction);
    std::vector<OutputDevice> result;
    for (const AudioSystem::Device& device : audio.devices(direction)) {
        if (device.uid.isEmpty() || device.name.isEmpty() ||
            device.name == AppVolumeCleanup::aggregateName()) {
            continue;
        }
        result.push_back(OutputDevice{
            .uid = device.uid,
            .name = device.name,
            .isDefault = defaultUID == device.uid,
            .volume = volume(device),
            .isMuted = muted(device),
        });
    }
    return result;
}

std::optional<AudioSystem::Device> device(AudioSystem& audio, AudioSystem::Direction direction,
                                          const QString& uid) {
    if (uid.isEmpty()) {
        return std::nullopt;
    }
    for (AudioSystem::Device& candidate : audio.devices(direction)) {
        if (candidate.uid == uid) {
            return std::move(candidate);
        }
    }
    return std::nullopt;
}

std::optional<AudioSystem::Device> device(AudioSystem& audio, const QString& uid) {
    if (auto output = device(audio, AudioSystem::Direction::output, uid)) {
        return output;
    }
    return device(audio, AudioSystem::Direction::input, uid);
}

std::optional<DeviceInfo> info(AudioSystem& audio, const QString& uid, qint32 ownPID) {
    const std::optional<AudioSystem::Device> found = device(audio, uid);
    if (!found) {
        return std::nullopt;
    }
    DeviceInfo info;
    info.transport = found->transport.value_or(0);
    if (found->sampleRate && *found->sampleRate > 0) {
        info.sampleRate = found->sampleRate;
    }
    for (const auto& [lowest, highest] : found->sampleRateRanges) {
        info.sampleRates.push_back(lowest);
        info.sampleRates.push_back(highest);
    }
    std::sort(info.sampleRates.begin(), info.sampleRates.end());
    info.sampleRates.erase(std::unique(info.sampleRates.begin(), info.sampleRates.end()),
                           info.sampleRates.end());
    info.isExclusive =
        found->exclusiveOwner && *found->exclusiveOwner != -1 && *found->exclusiveOwner != ownPID;
    return info;
}

} // namespace vellomira::OutputDevicesHAL
