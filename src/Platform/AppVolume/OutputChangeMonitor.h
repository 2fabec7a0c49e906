#pragma once

#include "Host/AudioSystem.h"
#include "Host/SessionEvents.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace vellomira {

// Tells the mixer when taps no longer fit the devices they were built for, and which: the
// default output changed (the taps that follow it), the rate of the default output or of a
// device some tap plays to changed (the taps on that device), the sound server came back after
// it was lost, a tap's device was removed under it, or the computer woke from sleep (every tap).
// Main thread only.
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

    OutputChangeMonitor(std::shared_ptr<AudioSystem> audio, std::shared_ptr<SessionEvents> session);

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
    std::shared_ptr<SessionEvents> session_;
    std::function<void(const Concerned&)> onChange_;
    std::function<QSet<QString>()> routedDevices_;
    std::unique_ptr<AudioSystem::Observation> listener_;
    std::unique_ptr<SessionEvents::Observation> wakeObserver_;
    QString watchedDevice_;
};

} // namespace vellomira
