#include "Host/Pulse/MixerRun.h"

#include "Features/AppVolume/AppVolumeHotKey.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Host/Memory/MemoryHotKeys.h"
#include "Host/Memory/MemoryKeyboardLayout.h"
#include "Host/Memory/MemoryLauncher.h"
#include "Host/Memory/MemorySessionEvents.h"

#include <QVersionNumber>
#include <unistd.h>

namespace vellomira::test {

AppVolumeHosts mixerHosts(std::shared_ptr<AudioSystem> audio, std::shared_ptr<Scheduler> scheduler,
                          std::shared_ptr<Applications> applications,
                          std::shared_ptr<Clock> clock) {
    AppVolumeHosts hosts;
    hosts.audio = std::move(audio);
    hosts.applications = std::move(applications);
    hosts.hotKeys = std::make_shared<MemoryHotKeys>();
    hosts.keyboardLayout = std::make_shared<MemoryKeyboardLayout>();
    hosts.session = std::make_shared<MemorySessionEvents>();
    hosts.launcher = std::make_shared<MemoryLauncher>();
    hosts.clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
    hosts.scheduler = std::move(scheduler);
    hosts.workQueues = std::make_shared<ThreadWorkQueueFactory>();
    hosts.ownProcessID = static_cast<qint32>(getpid());
    return hosts;
}

MixerRun::MixerRun(std::shared_ptr<AudioSystem> audio, std::shared_ptr<Scheduler> scheduler,
                   const QString& levels) {
    defaults.setString(QStringLiteral("vellomira.features.app-volume.permissionExplained"),
                       QStringLiteral("true"));
    if (!levels.isEmpty()) {
        defaults.setString(QStringLiteral("vellomira.features.app-volume.levels"), levels);
    }
    feature = std::make_unique<AppVolumeFeature>(
        QVersionNumber(14, 2), HotKeyCombos::appVolume, preferences,
        mixerHosts(std::move(audio), std::move(scheduler), applications));
}

MixerRun::~MixerRun() {
    feature->stop();
    feature.reset();
}

} // namespace vellomira::test
