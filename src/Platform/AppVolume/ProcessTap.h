#pragma once

#include "Host/AudioSystem.h"
#include "Platform/AppVolume/AppTapHandle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace vellomira {

class Scheduler;
class WorkQueue;

// The engine that changes the volume of one application: a tap on the sound server takes the
// audio of the application's processes away from its own device and runs it through the
// real-time gain and equaliser block, which plays the result to the chosen output devices.
// The block's memory is shared with the main thread without locks: the gain target and the
// heard flag are atomic words, equaliser banks go through the block's four-bank ring.
class ProcessTap final : public AppTapHandle {
public:
    static const QString setupQueueLabel;
    static const QString teardownQueueLabel;
    // The name of the capture on the server.
    static const QString tapName;
    // The rate assumed when the first output device does not tell its own.
    static constexpr double defaultSampleRate = 48000;
    // The channels assumed for a device that does not tell its own.
    static constexpr int defaultChannels = 2;

    // What every tap is made with: the server, and the two queues all taps share, so that
    // creations run one at a time and so do teardowns.
    struct Services {
        std::shared_ptr<AudioSystem> audio;
        std::shared_ptr<WorkQueue> setup;
        std::shared_ptr<WorkQueue> teardown;
        std::shared_ptr<Scheduler> scheduler;
    };
    using Completion = std::function<void(AppTapResult)>;

    // Makes a tap on the setup queue and calls `done` on the main thread with it or with the
    // error. `gain` is where the block starts and the target it holds until told otherwise;
    // `outputUIDs` lists the devices to play to, in order (empty or none found: the default
    // output).
    static void create(std::vector<qint32> pids, float gain, QStringList outputUIDs,
                       const Services& services, Completion done);

    // A tap that was never stopped is stopped here: it must not outlive its owner playing
    // through memory nobody holds.
    ~ProcessTap() override;
    ProcessTap(const ProcessTap&) = delete;
    ProcessTap& operator=(const ProcessTap&) = delete;

    void setGain(float gain) override;
    void setBands(const QList<int>& bands) override;
    bool heardAudio() const override;
    bool isCaptureRefused() const override;
    void stop() override;

    bool isStopped() const { return isStopped_; }
    // The nominal rate of the first output device, at which equaliser banks are built.
    double sampleRate() const { return sampleRate_; }

private:
    struct Running;

    ProcessTap(std::shared_ptr<Running> running, std::shared_ptr<WorkQueue> teardown,
               double sampleRate);
    // The whole creation, on the setup queue.
    static AppTapResult open(AudioSystem& audio, const std::vector<qint32>& pids, float gain,
                             const QStringList& outputUIDs, std::shared_ptr<WorkQueue> teardown);

    std::shared_ptr<Running> running_;
    std::shared_ptr<WorkQueue> teardown_;
    bool isStopped_ = false;
    double sampleRate_;
    QList<int> bands_;
};

} // namespace vellomira
