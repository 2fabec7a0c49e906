#pragma once

#include "Host/AudioSystem.h"
#include "Platform/AppVolume/AppTapHandle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellomira {

class Scheduler;
class WorkQueue;

// The engine that changes the volume of one application. Where the sound server's own controls
// of the application's streams can give its level (the audio system says when), they do;
// otherwise a tap on the server takes the audio of the application's processes away from its
// own device and runs it through the real-time gain and equaliser block, which plays the
// result to the chosen output devices; the streams keep the part of the gain up to unity on
// their own volume, the block applies the rest (AudioSystem::tapStreamGain, tapRenderGain).
// When a new level needs the other way, the tap makes it on the setup queue and lets the old
// one go once the new one runs.
// The block's memory is shared with the main thread without locks: the gain target and the
// heard flag are atomic words, equaliser banks go through the block's four-bank ring.
class ProcessTap final : public AppTapHandle, public std::enable_shared_from_this<ProcessTap> {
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
    // The level a tap is made for: the gain it moves to and the equaliser, which together
    // decide the way the tap takes from the start.
    struct Level {
        float gain = 1;
        QList<int> bands;
    };

    // Makes a tap on the setup queue and calls `done` on the main thread with it or with the
    // error. `gain` is where the block starts; it moves to the gain of `level` (without one,
    // it holds `gain` until told otherwise). `outputUIDs` lists the devices to play to, in
    // order (empty or none found: the default output).
    static void create(std::vector<qint32> pids, float gain, QStringList outputUIDs,
                       const Services& services, Completion done,
                       std::optional<Level> level = std::nullopt);

    // A tap that was never stopped is stopped here: it must not outlive its owner playing
    // through memory nobody holds.
    ~ProcessTap() override;
    ProcessTap(const ProcessTap&) = delete;
    ProcessTap& operator=(const ProcessTap&) = delete;

    void setGain(float gain) override;
    void setBands(const QList<int>& bands) override;
    bool heardAudio() const override;
    bool isCaptureRefused() const override;
    void setResting(bool resting) override;
    bool rendersSound() const override;
    void stop() override;

    bool isStopped() const { return isStopped_; }
    // The nominal rate of the first output device, at which equaliser banks are built.
    double sampleRate() const { return sampleRate_; }
    // How the level acts now; a change of way may be under way.
    AudioSystem::TapPath path() const;

private:
    struct Running;

    ProcessTap(std::shared_ptr<Running> running, const Services& services,
               AudioSystem::TapRequest request, QList<int> bands);
    // The whole creation, on the setup queue.
    static AppTapResult open(const Services& services, const std::vector<qint32>& pids, float gain,
                             const QStringList& outputUIDs, const Level& level);
    // Opens the server's side of a tap for `request`, its block starting at `initial`;
    // throws AudioSystemError.
    static std::shared_ptr<Running> openRunning(AudioSystem& audio,
                                                const AudioSystem::TapRequest& request,
                                                float initial, const QList<int>& bands);
    // What the way for the current level is made for: the level's gain and equaliser, and
    // while resting only what the streams' own controls can give.
    AudioSystem::TapRequest wanted() const;
    // Makes the way the current level needs, when the running one is not it.
    void follow();
    void switched(int number, std::shared_ptr<Running> running);
    // Makes `running` the way the level acts, with the level as it is now, and lets the old
    // one go, or keeps it behind a rest.
    void take(std::shared_ptr<Running> running);

    std::shared_ptr<Running> running_;
    // The rendering way a rest left, taken again when the application plays.
    std::shared_ptr<Running> parked_;
    // Without the scheduler: a tap may end up in a task the scheduler holds, and would then
    // hold the scheduler itself, which could never go.
    const Services services_;
    const std::weak_ptr<Scheduler> scheduler_;
    // What every way of this tap is made for; gain and equaliser are the current level's.
    AudioSystem::TapRequest request_;
    bool isStopped_ = false;
    bool resting_ = false;
    double sampleRate_;
    float gain_;
    QList<int> bands_;
    // The change of way under way: its number (0: none) and where it goes.
    int switchNumber_ = 0;
    int switches_ = 0;
    AudioSystem::TapPath switchingTo_ = AudioSystem::TapPath::render;
};

} // namespace vellomira
