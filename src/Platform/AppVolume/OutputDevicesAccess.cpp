#include "Platform/AppVolume/OutputDevicesAccess.h"

#include "Host/AudioSystem.h"
#include "Platform/AppVolume/OutputDevicesHAL.h"
#include "Platform/AppVolume/OutputDevicesMonitor.h"

#include <algorithm>
#include <cmath>

namespace vellomira {

namespace {

using Direction = AudioSystem::Direction;

void writeVolume(AudioSystem& audio, Direction direction, const QString& uid, float volume) {
    const auto device = OutputDevicesHAL::device(audio, direction, uid);
    if (!device) {
        return;
    }
    const float value = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    for (const quint32 element : OutputDevicesHAL::volumeElements(*device)) {
        audio.setVolume(direction, uid, element, value);
    }
}

void writeMute(AudioSystem& audio, Direction direction, const QString& uid, bool muted) {
    const auto device = OutputDevicesHAL::device(audio, direction, uid);
    if (!device) {
        return;
    }
    for (const quint32 element : OutputDevicesHAL::muteElements(*device)) {
        audio.setMuted(direction, uid, element, muted);
    }
}

void writeDefault(AudioSystem& audio, Direction direction, const QString& uid) {
    if (OutputDevicesHAL::device(audio, direction, uid)) {
        audio.setDefaultDevice(direction, uid);
    }
}

} // namespace

OutputDevicesAccess OutputDevicesAccess::live(std::shared_ptr<AudioSystem> audio, qint32 ownPID) {
    OutputDevicesAccess access;
    access.read = [audio] { return OutputDevicesHAL::devices(*audio, Direction::output); };
    access.setDefault = [audio](const QString& uid) {
        writeDefault(*audio, Direction::output, uid);
    };
    access.setVolume = [audio](const QString& uid, float volume) {
        writeVolume(*audio, Direction::output, uid, volume);
    };
    access.setMuted = [audio](const QString& uid, bool muted) {
        writeMute(*audio, Direction::output, uid, muted);
    };
    access.watch = [audio](bool levels, std::function<void()> onChange) {
        auto monitor = std::make_shared<OutputDevicesMonitor>(audio);
        monitor->start(levels, std::move(onChange));
        return std::function<void()>([monitor] { monitor->stop(); });
    };
    access.readInputs = [audio] { return OutputDevicesHAL::devices(*audio, Direction::input); };
    access.setDefaultInput = [audio](const QString& uid) {
        writeDefault(*audio, Direction::input, uid);
    };
    access.setInputVolume = [audio](const QString& uid, float volume) {
        writeVolume(*audio, Direction::input, uid, volume);
    };
    access.setInputMuted = [audio](const QString& uid, bool muted) {
        writeMute(*audio, Direction::input, uid, muted);
    };
    access.info = [audio, ownPID](const QString& uid) {
        return OutputDevicesHAL::info(*audio, uid, ownPID);
    };
    access.setSampleRate = [audio](const QString& uid, double rate) {
        if (OutputDevicesHAL::device(*audio, uid)) {
            // A refusal changes nothing; the next read shows the rate as it is.
            audio->setSampleRate(uid, rate);
        }
    };
    return access;
}

} // namespace vellomira
