#pragma once

#include "Core/Preferences.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include <QString>
#include <memory>

namespace vellomira::test {

// The services of the mixer as the program runs it on a desktop: `audio`, real time and
// threads; only the desktop's windows, hot keys and session are stand-ins. `clock` replaces
// the system's where given.
AppVolumeHosts mixerHosts(std::shared_ptr<AudioSystem> audio, std::shared_ptr<Scheduler> scheduler,
                          std::shared_ptr<Applications> applications,
                          std::shared_ptr<Clock> clock = nullptr);

// The mixer on those services, its explanation accepted and `levels` stored (in the form the
// program keeps them), not started. Gone, it has stopped and its taps have let go.
struct MixerRun {
    MixerRun(std::shared_ptr<AudioSystem> audio, std::shared_ptr<Scheduler> scheduler,
             const QString& levels = {});
    ~MixerRun();
    MixerRun(const MixerRun&) = delete;
    MixerRun& operator=(const MixerRun&) = delete;

    const std::shared_ptr<MemoryApplications> applications = std::make_shared<MemoryApplications>();
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::unique_ptr<AppVolumeFeature> feature;
};

} // namespace vellomira::test
