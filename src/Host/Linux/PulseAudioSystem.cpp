#include "Host/Linux/PulseAudioSystemCore.h"

#include "Host/Linux/LinuxProcessTable.h"

namespace vellomira {

using namespace pulse_core;

PulseAudioSystem::PulseAudioSystem(Scheduler& scheduler, double connectTimeout,
                                   QString guardProgram, QString keptAt)
    : core_(std::make_shared<Core>(scheduler, std::move(guardProgram), std::move(keptAt))) {
    available_ = core_->start(connectTimeout);
    if (available_) {
        core_->takeOverKept();
    }
}

PulseAudioSystem::~PulseAudioSystem() {
    // Nobody is left to let them go later.
    releaseEarlierRun();
    core_->close();
}

void PulseAudioSystem::releaseEarlierRun() {
    const Core::Connected current = core_->current();
    if (current.connection) {
        PulseConnection::Lock lock(*current.connection);
        core_->releaseKept(*current.connection);
    }
}

bool PulseAudioSystem::isAvailable() const {
    return available_;
}

bool PulseAudioSystem::isConnected() const {
    return available_ && core_->isConnected();
}

std::vector<AudioSystem::Process> PulseAudioSystem::processes() {
    return core_->processes();
}

std::optional<AudioSystem::ProcessInfo> PulseAudioSystem::processInfo(qint32 pid) {
    return LinuxProcessTable::info(pid);
}

std::unique_ptr<AudioSystem::Observation> PulseAudioSystem::observe(std::vector<Change> wanted,
                                                                    Observer observer) {
    return core_->observers.observe(std::move(wanted), std::move(observer));
}

QString PulseAudioSystem::bundleID(const pa_proplist* properties) {
    for (const char* key : {PA_PROP_APPLICATION_ID, "pipewire.access.portal.app_id"}) {
        const QString id = property(properties, key);
        if (!id.isEmpty()) {
            return id;
        }
    }
    return {};
}

} // namespace vellomira
