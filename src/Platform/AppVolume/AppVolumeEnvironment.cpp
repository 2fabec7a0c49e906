#include "Platform/AppVolume/AppVolumeEnvironment.h"

#include "Host/Applications.h"
#include "Host/AudioSystem.h"
#include "Host/Scheduler.h"
#include "Host/WorkQueue.h"
#include "Platform/AppVolume/AudioProcessMonitor.h"
#include "Platform/AppVolume/ProcessTap.h"

namespace vellomira {

const QString AppVolumeEnvironment::alertQueueLabel = QStringLiteral("app.vellomira.volume.alert");

AppVolumeEnvironment::StartRepeat
AppVolumeEnvironment::liveRepeat(std::shared_ptr<Scheduler> scheduler) {
    return [scheduler](double delay, double interval, std::function<void()> fire) {
        // One timer at a time: the first after the delay, then the repeating one. The timers'
        // tasks reach the scheduler by a plain pointer (it runs them, so it is there): by a
        // shared one the scheduler would hold itself through them.
        Scheduler* const timers = scheduler.get();
        auto timer = std::make_shared<ScopedTimer>();
        *timer = ScopedTimer(*timers, timers->schedule(delay, [timers, timer, interval, fire] {
            *timer = ScopedTimer(*timers, timers->scheduleRepeating(interval, fire));
            fire();
        }));
        return std::function<void()>([timer] { timer->cancel(); });
    };
}

AppVolumeEnvironment AppVolumeEnvironment::live(const AppVolumeHosts& hosts) {
    AppVolumeEnvironment environment;
    environment.hosts = hosts;
    const auto audio = hosts.audio;
    const auto applications = hosts.applications;
    const auto scheduler = hosts.scheduler;
    const qint32 ownPID = hosts.ownProcessID;

    ProcessTap::Services taps;
    taps.audio = audio;
    taps.setup = std::shared_ptr<WorkQueue>(hosts.workQueues->make(ProcessTap::setupQueueLabel));
    taps.teardown =
        std::shared_ptr<WorkQueue>(hosts.workQueues->make(ProcessTap::teardownQueueLabel));
    taps.scheduler = scheduler;
    environment.startTap = [taps](std::vector<qint32> pids, float gain, QStringList outputUIDs,
                                  const AppVolumeLevel& level,
                                  std::function<void(AppTapResult)> done) {
        ProcessTap::create(std::move(pids), gain, std::move(outputUIDs), taps, std::move(done),
                           ProcessTap::Level{level.gain(), level.bands()});
    };
    environment.releaseEarlierRun = [audio, teardown = taps.teardown] {
        teardown->async([audio] { audio->releaseEarlierRun(); });
    };
    environment.runningApps = [applications] { return applications->runningApplications(); };
    // Kept from one reading to the next, and only for the processes that still have streams.
    const auto known = std::make_shared<AudioProcessMonitor::KnownProcesses>();
    environment.readProcesses = [audio, ownPID, known](const Running& running) {
        return AudioProcessMonitor::playingProcesses(*audio, running, ownPID, *known);
    };
    environment.readOpenApps = [ownPID](const Running& running) {
        return AudioProcessMonitor::openApps(running, ownPID);
    };
    environment.frontmostApp = [applications, ownPID] {
        return AudioProcessMonitor::frontmost(*applications, ownPID);
    };
    environment.outputs = OutputDevicesAccess::live(audio, ownPID);

    const std::shared_ptr<WorkQueue> alertQueue(hosts.workQueues->make(alertQueueLabel));
    environment.readAlertVolume = [audio, alertQueue,
                                   scheduler](std::function<void(std::optional<int>)> done) {
        alertQueue->async([audio, scheduler, done = std::move(done)] {
            const std::optional<int> percent = audio->alertVolume();
            scheduler->post([done, percent] { done(percent); });
        });
    };
    environment.writeAlertVolume = [audio, alertQueue](int percent) {
        alertQueue->async([audio, percent] { audio->setAlertVolume(percent); });
    };
    environment.startRepeat = liveRepeat(scheduler);
    return environment;
}

} // namespace vellomira
