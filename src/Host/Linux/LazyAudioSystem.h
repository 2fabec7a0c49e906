#pragma once

#include "Host/AudioSystem.h"
#include "Host/Linux/HostModule.h"
#include "Host/Linux/LazyHost.h"

namespace vellomira {

class DesktopEntries;
class Scheduler;

// The audio system the program uses: libpulse and its chain are loaded with its module, and the
// server connected to, on the first call, which the mixer makes only once it is switched on or
// its availability is shown. Without the module it is the audio system of a machine where no
// sound server answers: unavailable, every read empty, every write ignored, every tap refused.
// Calls follow AudioSystem's rules of threads; the first one may come from any of them.
//
// With the program's index of desktop entries, a process is named as its application's entry
// names it: the entry of the id its streams give (DesktopEntries::forName), else the entry of
// its program, whose id becomes its identifier. A process whose id matches no entry keeps it.
class LazyAudioSystem final : public AudioSystem {
public:
    explicit LazyAudioSystem(LazyHost<AudioSystem>::Make make,
                             std::shared_ptr<DesktopEntries> entries = nullptr);
    // The audio system of the program's module; notifications go through `scheduler`, which
    // must outlive it. `keptAt`: where the sound server's guard keeps what it would undo, for
    // the next start (PulseAudioSystem); empty: nowhere.
    explicit LazyAudioSystem(Scheduler& scheduler,
                             std::vector<QString> directories = HostModule::standardDirectories(),
                             std::shared_ptr<DesktopEntries> entries = nullptr,
                             QString keptAt = {});

    bool isAvailable() const override;
    bool isConnected() const override;
    std::vector<Process> processes() override;
    std::optional<ProcessInfo> processInfo(qint32 pid) override;
    std::vector<Device> devices(Direction direction) override;
    std::optional<QString> defaultDevice(Direction direction) override;
    void setDefaultDevice(Direction direction, const QString& uid) override;
    void setVolume(Direction direction, const QString& uid, quint32 element, float volume) override;
    void setMuted(Direction direction, const QString& uid, quint32 element, bool muted) override;
    void followDefaultOutput(const std::vector<qint32>& pids) override;
    bool setSampleRate(const QString& uid, double rate) override;
    std::vector<AggregateDevice> aggregateDevices() override;
    void destroyAggregateDevice(quint32 id) override;
    TapPath tapPath(const TapRequest& request) override;
    std::unique_ptr<Tap> openTap(const TapRequest& request, Render render) override;
    void releaseEarlierRun() override;
    std::unique_ptr<Observation> observe(std::vector<Change> wanted, Observer observer) override;
    std::optional<int> alertVolume() override;
    void setAlertVolume(int percent) override;

private:
    AudioSystem* audio() const { return host_.get(); }

    // Made on first use, also by the reads that are const.
    mutable LazyHost<AudioSystem> host_;
    const std::shared_ptr<DesktopEntries> entries_;
};

} // namespace vellomira
