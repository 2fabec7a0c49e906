#pragma once

#include "Features/AppVolume/DeviceInfo.h"
#include "Features/AppVolume/OutputDevice.h"
#include "Host/AudioSystem.h"

#include <QString>
#include <optional>
#include <vector>

namespace vellomira {

// How the mixer reads devices from the sound server.
namespace OutputDevicesHAL {

// The visible devices of a direction: those with a UID and a name, never the taps' own
// aggregate devices. The volume is the mean of the volume elements that could be read (none
// when none could); the mute is that of the first mute element.
std::vector<OutputDevice> devices(AudioSystem& audio, AudioSystem::Direction direction);

// The elements a volume or mute is read and written at: the main element alone when it can be
// set, else those of the first two channels that can.
std::vector<quint32> elements(const std::vector<quint32>& settable);
std::vector<quint32> volumeElements(const AudioSystem::Device& device);
std::vector<quint32> muteElements(const AudioSystem::Device& device);

// The device with this UID among the outputs, then the inputs.
std::optional<AudioSystem::Device> device(AudioSystem& audio, const QString& uid);
std::optional<AudioSystem::Device> device(AudioSystem& audio, AudioSystem::Direction direction,
                                          const QString& uid);

// What the inspector shows of the device with this UID; none when there is no such device.
// Another process's exclusive use counts; the program's own does not.
std::optional<DeviceInfo> info(AudioSystem& audio, const QString& uid, qint32 ownPID);

} // namespace OutputDevicesHAL

} // namespace vellomira
