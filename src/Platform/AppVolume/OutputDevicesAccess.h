#pragma once

#include "Features/AppVolume/DeviceInfo.h"
#include "Features/AppVolume/OutputDevice.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellomira {

class AudioSystem;

// The mixer's one way to the audio devices. Every function is called on the main thread and
// returns at once; writes act later and are not confirmed, and a UID that names no device makes
// them do nothing.
struct OutputDevicesAccess {
    std::function<std::vector<OutputDevice>()> read;
    std::function<void(const QString& uid)> setDefault;
    std::function<void(const QString& uid, float volume)> setVolume;
    std::function<void(const QString& uid, bool muted)> setMuted;
    // Starts watching the devices (and, with `levels`, their volumes and mutes); `onChange` is
    // called on the main thread until the returned function is called.
    std::function<std::function<void()>(bool levels, std::function<void()> onChange)> watch;
    std::function<std::vector<OutputDevice>()> readInputs;
    std::function<void(const QString& uid)> setDefaultInput;
    std::function<void(const QString& uid, float volume)> setInputVolume;
    std::function<void(const QString& uid, bool muted)> setInputMuted;
    std::function<std::optional<DeviceInfo>(const QString& uid)> info;
    std::function<void(const QString& uid, double rate)> setSampleRate;

    // Over the given server; `ownPID` is the program's process, whose exclusive use of a
    // device does not count.
    static OutputDevicesAccess live(std::shared_ptr<AudioSystem> audio, qint32 ownPID);
};

} // namespace vellomira
