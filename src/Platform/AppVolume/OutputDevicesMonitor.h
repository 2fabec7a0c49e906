#pragma once

#include "Host/AudioSystem.h"

#include <functional>
#include <memory>

namespace vellomira {

// Tells the mixer when the devices, the default devices or (while asked) a device's volume or
// mute may have changed. Main thread only.
class OutputDevicesMonitor {
public:
    explicit OutputDevicesMonitor(std::shared_ptr<AudioSystem> audio) : audio_(std::move(audio)) {}

    // Starting again replaces the earlier watch, so one monitor never notifies twice.
    void start(bool levels, std::function<void()> onChange);
    void stop();

    bool isRunning() const { return observation_ != nullptr; }
    bool watchesLevels() const { return watchesLevels_; }

private:
    std::shared_ptr<AudioSystem> audio_;
    std::unique_ptr<AudioSystem::Observation> observation_;
    std::function<void()> onChange_;
    bool watchesLevels_ = false;
};

} // namespace vellomira
