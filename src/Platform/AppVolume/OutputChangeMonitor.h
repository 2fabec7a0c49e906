#pragma once

#include "Host/AudioSystem.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace vellomira {

// Tells the mixer when taps no longer fit the devices they were built for, and which: the
// default output changed (the taps that follow it), the rate of the default output or of a
// device some tap plays to changed (the taps on that device), the sound server came back after
// it was lost, or a tap's device was removed under it. A wake from sleep is none of these: the
// taps live on the sound server, which keeps them across a sleep, and the levels hold through
// it; a device that changed meanwhile is told as such. Main thread only.
class OutputChangeMonitor {
public:
    // The taps a change concerns.
    struct Concerned {
        // Every tap, whatever it plays to.
        bool everyTap = false;
        // The taps that play to the default output for want of devices of their own.
        bool defaultFollowers = false;
        // The taps that play to this device; empty: none by their device.
        QString device;
    };

    explicit OutputChangeMonitor(std::shared_ptr<AudioSystem> audio);

    // `routedDevices` gives, when asked, the UIDs of the devices taps play to; a rate change on
    // any other device but the default output is no concern of the taps.
    void start(std::function<void(const Concerned&)> onChange,
               std::function<QSet<QString>()> routedDevices);
    void stop();

    bool isRunning() const { return listener_ != nullptr; }
    // The default output whose rate is watched; empty when none.
    const QString& watchedDevice() const { return watchedDevice_; }

private:
    void watchRate();
    void changed(const AudioSystem::Event& event);
    void notify(const Concerned& concerned);

    std::shared_ptr<AudioSystem> audio_;
    std::function<void(const Concerned&)> onChange_;
    std::function<QSet<QString>()> routedDevices_;
    std::unique_ptr<AudioSystem::Observation> listener_;
    QString watchedDevice_;
};

} // namespace vellomira
