#include "Platform/AppVolume/OutputDevicesMonitor.h"

namespace vellomira {

void OutputDevicesMonitor::start(bool levels, std::function<void()> onChange) {
    stop();
    watchesLevels_ = levels;
    onChange_ = std::move(onChange);
    std::vector<AudioSystem::Change> wanted = {AudioSystem::Change::devices,
                                               AudioSystem::Change::defaultDevice};
    // Volumes and mutes move with every slider drag: heard only while someone shows them.
    if (levels) {
        wanted.push_back(AudioSystem::Change::levels);
    }
    // The observation is owned here and ends with the monitor, taking undelivered
    // notifications with it.
    observation_ = audio_->observe(std::move(wanted), [this](const AudioSystem::Event&) {
        // A copy: the handler may stop this monitor.
        if (const std::function<void()> handler = onChange_) {
            handler();
        }
    });
}

void OutputDevicesMonitor::stop() {
    observation_.reset();
    onChange_ = nullptr;
}

} // namespace vellomira
