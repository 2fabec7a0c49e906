#include "Host/Linux/LazyAudioSystem.h"

#include "Host/AudioSystemError.h"
#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/HostModuleFactories.h"

namespace vellomira {

namespace {

// Without a server nothing changes, so nothing is ever told.
class NoObservation final : public AudioSystem::Observation {};

} // namespace

LazyAudioSystem::LazyAudioSystem(LazyHost<AudioSystem>::Make make,
                                 std::shared_ptr<DesktopEntries> entries)
    : host_(std::move(make)), entries_(std::move(entries)) {}

LazyAudioSystem::LazyAudioSystem(Scheduler& scheduler, std::vector<QString> directories,
                                 std::shared_ptr<DesktopEntries> entries, QString keptAt)
    : LazyAudioSystem(
          [&scheduler, directories = std::move(directories), keptAt = std::move(keptAt)] {
              auto* make = HostModule::function<decltype(vellomira_make_audio_system)>(
                  QLatin1String(audioSystemModule), audioSystemFactory, directories);
              return std::unique_ptr<AudioSystem>(make(scheduler, keptAt));
          },
          std::move(entries)) {}

bool LazyAudioSystem::isAvailable() const {
    const AudioSystem* system = audio();
    return system != nullptr && system->isAvailable();
}

bool LazyAudioSystem::isConnected() const {
    const AudioSystem* system = audio();
    return system != nullptr && system->isConnected();
}

std::vector<AudioSystem::Process> LazyAudioSystem::processes() {
    AudioSystem* system = audio();
    if (system == nullptr) {
        return {};
    }
    std::vector<Process> processes = system->processes();
    if (!entries_) {
        return processes;
    }
    for (Process& process : processes) {
        const bool named = !process.bundleID.isEmpty();
        const std::optional<DesktopEntries::Entry> entry =
            entries_->forName(named ? process.bundleID : process.program);
        if (!entry) {
            continue;
        }
        if (!named) {
            process.bundleID = entry->id;
        }
        if (!entry->name.isEmpty()) {
            process.name = entry->name;
        }
    }
    return processes;
}

std::optional<AudioSystem::ProcessInfo> LazyAudioSystem::processInfo(qint32 pid) {
    AudioSystem* system = audio();
    return system != nullptr ? system->processInfo(pid) : std::nullopt;
}

std::vector<AudioSystem::Device> LazyAudioSystem::devices(Direction direction) {
    AudioSystem* system = audio();
    return system != nullptr ? system->devices(direction) : std::vector<Device>();
}

std::optional<QString> LazyAudioSystem::defaultDevice(Direction direction) {
    AudioSystem* system = audio();
    return system != nullptr ? system->defaultDevice(direction) : std::nullopt;
}

void LazyAudioSystem::setDefaultDevice(Direction direction, const QString& uid) {
    if (AudioSystem* system = audio()) {
        system->setDefaultDevice(direction, uid);
    }
}

void LazyAudioSystem::setVolume(Direction direction, const QString& uid, quint32 element,
                                float volume) {
    if (AudioSystem* system = audio()) {
        system->setVolume(direction, uid, element, volume);
    }
}

void LazyAudioSystem::setMuted(Direction direction, const QString& uid, quint32 element,
                               bool muted) {
    if (AudioSystem* system = audio()) {
        system->setMuted(direction, uid, element, muted);
    }
}

void LazyAudioSystem::followDefaultOutput(const std::vector<qint32>& pids) {
    if (AudioSystem* system = audio()) {
        system->followDefaultOutput(pids);
    }
}

bool LazyAudioSystem::setSampleRate(const QString& uid, double rate) {
    AudioSystem* system = audio();
    return system != nullptr && system->setSampleRate(uid, rate);
}

std::vector<AudioSystem::AggregateDevice> LazyAudioSystem::aggregateDevices() {
    AudioSystem* system = audio();
    return system != nullptr ? system->aggregateDevices() : std::vector<AggregateDevice>();
}

void LazyAudioSystem::destroyAggregateDevice(quint32 id) {
    if (AudioSystem* system = audio()) {
        system->destroyAggregateDevice(id);
    }
}

AudioSystem::TapPath LazyAudioSystem::tapPath(const TapRequest& request) {
    AudioSystem* system = audio();
    return system != nullptr ? system->tapPath(request) : TapPath::render;
}

std::unique_ptr<AudioSystem::Tap> LazyAudioSystem::openTap(const TapRequest& request,
                                                           Render render) {
    AudioSystem* system = audio();
    if (system == nullptr) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no sound server");
    }
    return system->openTap(request, std::move(render));
}

void LazyAudioSystem::releaseEarlierRun() {
    if (AudioSystem* system = audio()) {
        system->releaseEarlierRun();
    }
}

std::unique_ptr<AudioSystem::Observation> LazyAudioSystem::observe(std::vector<Change> wanted,
                                                                   Observer observer) {
    AudioSystem* system = audio();
    if (system == nullptr) {
        return std::make_unique<NoObservation>();
    }
    return system->observe(std::move(wanted), std::move(observer));
}

std::optional<int> LazyAudioSystem::alertVolume() {
    AudioSystem* system = audio();
    return system != nullptr ? system->alertVolume() : std::nullopt;
}

void LazyAudioSystem::setAlertVolume(int percent) {
    if (AudioSystem* system = audio()) {
        system->setAlertVolume(percent);
    }
}

} // namespace vellomira
