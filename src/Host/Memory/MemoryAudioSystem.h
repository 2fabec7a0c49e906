#pragma once

#include "Host/AudioObservers.h"
#include "Host/AudioSystem.h"
#include "Host/AudioSystemError.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vellomira {

class Scheduler;

// A sound server in memory. Tests start and stop processes, plug devices in and out, change
// defaults, volumes and rates from "outside" (every change is notified through the scheduler,
// later, as a server would), make taps fail or refuse to record, and feed a running tap's
// render function with samples and read what it plays to each device. Writes of the program
// act on the devices as a server would, and are notified too.
class MemoryAudioSystem final : public AudioSystem {
public:
    // One tap the program opened, as the test sees it; it lives on in taps() after it stops.
    // The program holds a Tap that forwards to it.
    class MemoryTap {
    public:
        MemoryTap(MemoryAudioSystem& system, TapRequest request, Render render, quint32 deviceID);

        void stop();
        bool isCaptureRefused() const;

        const TapRequest& request() const { return request_; }
        // The path the host's rule gave it when it opened.
        TapPath path() const { return path_; }
        // Every gain the program set on it, in order.
        std::vector<float> gains() const;
        void setGain(float gain);
        bool isStopped() const;
        int stopCount() const;
        // The object number of the aggregate device the tap made.
        quint32 deviceID() const { return deviceID_; }

        // One cycle: `stereo` holds interleaved left and right samples of the tapped
        // applications. Returns what the render wrote for each output, interleaved with the
        // output's channels. The render hears them at the share of the tap's gain the streams
        // carry (tapStreamGain()). A stopped tap renders nothing (every output empty); a tap
        // whose recording was refused feeds the render silence.
        std::vector<std::vector<float>> process(const std::vector<float>& stereo);

    private:
        friend class MemoryAudioSystem;

        MemoryAudioSystem& system_;
        // The host may go before a tap the program still holds.
        const std::weak_ptr<bool> systemAlive_;
        const TapRequest request_;
        const Render render_;
        const quint32 deviceID_;
        TapPath path_ = TapPath::render;
        std::vector<float> gains_;
        mutable std::mutex mutex_;
        bool stopped_ = false;
        int stopCount_ = 0;
        bool captureRefused_ = false;
    };

    explicit MemoryAudioSystem(Scheduler& scheduler);
    ~MemoryAudioSystem() override;

    bool isAvailable() const override;
    bool isConnected() const override;
    std::vector<Process> processes() override;
    std::optional<ProcessInfo> processInfo(qint32 pid) override;
    std::vector<Device> devices(Direction direction) override;
    std::optional<QString> defaultDevice(Direction direction) override;
    void setDefaultDevice(Direction direction, const QString& uid) override;
    void setVolume(Direction direction, const QString& uid, quint32 element, float volume) override;
    void setMuted(Direction direction, const QString& uid, quint32 element, bool muted) override;
    // Counted as a write.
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

    // The world outside the program.

    // No server: reads are empty, writes do nothing, taps fail.
    void setAvailable(bool available);
    // The server goes away (reads empty, taps fail) or comes back; notified as a connection
    // change.
    void setConnected(bool connected);
    // The rule that picks each tap's path; without one every tap renders.
    void setPathRule(std::function<TapPath(const TapRequest&)> rule);
    // The process opens an output stream, or resumes a paused one. It also enters the process
    // table (with parent 1) unless it is there already. `program`: the program its streams
    // say they come from.
    void play(qint32 pid, const QString& bundleID, const QString& name,
              const QString& program = {});
    // Its streams stay open but stop running: still a process, no longer playing.
    void pause(qint32 pid);
    // Another program moves the streams of `pid` off the device a tap gave them, to output
    // `uid`: notified as such a move.
    void moveElsewhere(qint32 pid, const QString& uid);
    // The user moves the streams of `pid` to output `uid` in a volume control: the server keeps
    // them there whatever the default output becomes, and gives its next streams that device,
    // until the program asks them to follow the default.
    void moveByHand(qint32 pid, const QString& uid);
    // It closes every stream; it stays in the process table.
    void endStreams(qint32 pid);
    // The process table, for processes with or without audio; none removes the entry.
    void setProcessInfo(qint32 pid, std::optional<ProcessInfo> info);

    // Adds or replaces (by UID) a device. Object numbers are given by the host when 0.
    void addDevice(Direction direction, Device device);
    void removeDevice(Direction direction, const QString& uid);
    // Changes made by other programs or by the hardware: each is notified by its kind.
    void changeDefault(Direction direction, const QString& uid);
    void changeVolume(Direction direction, const QString& uid, quint32 element,
                      std::optional<float> volume);
    void changeMute(Direction direction, const QString& uid, quint32 element,
                    std::optional<bool> muted);
    void changeSampleRate(Direction direction, const QString& uid, std::optional<double> rate);
    std::optional<Device> device(Direction direction, const QString& uid) const;

    // Like a server without rate control: setSampleRate() refuses at once.
    void setRefusesSampleRates(bool refuses);
    void setAlertVolumeReading(std::optional<int> percent);
    std::optional<int> writtenAlertVolume() const;

    // A device another run of the program left behind; returns its object number.
    quint32 addLeftoverAggregate(const QString& name);

    // Every following openTap() fails with this kind, until cleared with none.
    void setTapFailure(std::optional<AudioSystemError::Kind> kind);
    // Only the next `count` openTap() calls fail.
    void failNextTaps(int count, AudioSystemError::Kind kind);
    // Recording is refused: the tap stops receiving audio and says so.
    void refuseCapture(MemoryTap& tap);

    // Every tap opened so far, in order, stopped ones included.
    std::vector<std::shared_ptr<MemoryTap>> taps() const;
    std::vector<std::shared_ptr<MemoryTap>> runningTaps() const;
    // The running tap that takes `pid`; null when none does.
    std::shared_ptr<MemoryTap> runningTap(qint32 pid) const;
    int openTapCalls() const;
    // For each releaseEarlierRun() so far, how many taps had been opened by then.
    std::vector<int> earlierRunReleases() const;
    // The process's own output is silent because a running tap takes it.
    bool isDirectOutputSilent(qint32 pid) const;

    // How many writes of the program reached the host (default, volume, mute, rate, destroy).
    int writeCount() const;
    // How many times the program asked the process table about a process.
    int processInfoReads() const;
    // How many times the program asked whether a server answers.
    int availabilityChecks() const;
    int observationCount() const;
    // Whether some observation wants this kind of change.
    bool isObserved(Change change) const;

private:
    class TapHandle;

    void notify(const Event& event);
    Device* find(Direction direction, const QString& uid);
    void tapStopped(MemoryTap& tap);

    mutable std::recursive_mutex mutex_;
    bool available_ = true;
    bool connected_ = true;
    std::function<TapPath(const TapRequest&)> pathRule_;
    mutable int availabilityChecks_ = 0;
    std::map<qint32, Process> processes_;
    std::map<qint32, ProcessInfo> processTable_;
    // By process: the device the user put its streams on.
    std::map<qint32, QString> putOn_;
    std::vector<Device> outputs_;
    std::vector<Device> inputs_;
    std::optional<QString> defaultOutput_;
    std::optional<QString> defaultInput_;
    std::vector<AggregateDevice> aggregates_;
    quint32 nextID_ = 100;
    bool refusesSampleRates_ = false;
    std::optional<int> alertVolume_;
    std::optional<int> writtenAlertVolume_;
    std::optional<AudioSystemError::Kind> tapFailure_;
    int failingTaps_ = 0;
    AudioSystemError::Kind nextFailure_ = AudioSystemError::Kind::failed;
    std::vector<std::shared_ptr<MemoryTap>> taps_;
    int openTapCalls_ = 0;
    std::vector<int> earlierRunReleases_;
    int writes_ = 0;
    int processInfoReads_ = 0;
    AudioObservers observers_;
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vellomira
