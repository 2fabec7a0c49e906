#include "Platform/AppVolume/OutputChangeMonitor.h"

namespace vellomira {

OutputChangeMonitor::OutputChangeMonitor(std::shared_ptr<AudioSystem> audio)
    : audio_(std::move(audio)) {}

void OutputChangeMonitor::start(std::function<void(const Concerned&)> onChange,
                                std::function<QSet<QString>()> routedDevices) {
    stop();
    onChange_ = std::move(onChange);
    routedDevices_ = std::move(routedDevices);
    // Owned here, so nothing reaches a monitor that is gone.
    listener_ =
        audio_->observe({AudioSystem::Change::defaultDevice, AudioSystem::Change::sampleRate,
                         AudioSystem::Change::connection, AudioSystem::Change::tapLost},
                        [this](const AudioSystem::Event& event) { changed(event); });
    watchRate();
}

void OutputChangeMonitor::stop() {
    listener_.reset();
    watchedDevice_.clear();
    onChange_ = nullptr;
    routedDevices_ = nullptr;
}

void OutputChangeMonitor::watchRate() {
    watchedDevice_ = audio_->defaultDevice(AudioSystem::Direction::output).value_or(QString());
}

void OutputChangeMonitor::changed(const AudioSystem::Event& event) {
    if (!onChange_) {
        return;
    }
    if (event.change == AudioSystem::Change::connection) {
        // Taps of a lost server died with it; a server that is back needs new ones.
        watchRate();
        if (audio_->isConnected()) {
            notify({true, false, {}});
        }
        return;
    }
    if (event.change == AudioSystem::Change::tapLost) {
        // Made again, as for a new route, the application is back under its level. The event
        // does not say whose device it was.
        notify({true, false, {}});
        return;
    }
    if (event.direction != AudioSystem::Direction::output) {
        return;
    }
    if (event.change == AudioSystem::Change::defaultDevice) {
        // The rate that matters now is the new default's. A tap with devices of its own plays
        // on there: nothing it was built for changed.
        watchRate();
        notify({false, true, {}});
        return;
    }
    if (event.change != AudioSystem::Change::sampleRate || event.uid.isEmpty()) {
        return;
    }
    // A tap built at the old rate of any device it plays to would run its ramp and equaliser
    // at the wrong rate: those devices count as much as the default output.
    const bool onDefault = event.uid == watchedDevice_;
    if (onDefault || (routedDevices_ && routedDevices_().contains(event.uid))) {
        notify({false, onDefault, event.uid});
    }
}

void OutputChangeMonitor::notify(const Concerned& concerned) {
    // A copy: the handler may stop this monitor.
    if (const std::function<void(const Concerned&)> onChange = onChange_) {
        onChange(concerned);
    }
}

} // namespace vellomira
