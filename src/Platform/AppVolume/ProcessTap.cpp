#include "Platform/AppVolume/ProcessTap.h"

#include "Features/AppVolume/AppVolumeCleanup.h"
#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/ProcessTapIO.h"
#include "Host/AudioSystemError.h"
#include "Host/Scheduler.h"
#include "Host/WorkQueue.h"

#include <QUuid>
#include <algorithm>
#include <array>
#include <cstring>

namespace vellomira {

const QString ProcessTap::setupQueueLabel = QStringLiteral("app.vellomira.volume.setup");
const QString ProcessTap::teardownQueueLabel = QStringLiteral("app.vellomira.volume.teardown");
const QString ProcessTap::tapName = QStringLiteral("Vellomira");

namespace {

// More buffers than a tap ever has (one per chosen output device); the rest are left silent.
constexpr std::size_t maximumBuffers = 32;

} // namespace

// Allocated once for each way the tap takes and never moved: the block points into it. It lives
// until the server has stopped calling the block and the main thread has let it go.
struct ProcessTap::Running {
    ProcessTapIO::Shared shared;
    std::vector<std::uint8_t> roles;
    std::unique_ptr<ProcessTapIO> io;
    std::unique_ptr<AudioSystem::Tap> tap;
    AudioSystem::TapPath path = AudioSystem::TapPath::render;
};

namespace {

bool isEqualized(const QList<int>& bands) {
    return std::any_of(bands.begin(), bands.end(), [](int gain) { return gain != 0; });
}

} // namespace

void ProcessTap::create(std::vector<qint32> pids, float gain, QStringList outputUIDs,
                        const Services& services, Completion done, std::optional<Level> level) {
    Level made = level.value_or(Level{gain, AppVolumeEqualizer::flat()});
    made.bands = AppVolumeEqualizer::normalized(made.bands);
    // The work item holds what it uses but never the setup queue itself: a queue holding a
    // task that holds the queue would never be freed.
    Services held = services;
    held.setup.reset();
    services.setup->async([services = std::move(held), setup = std::weak_ptr(services.setup),
                           pids = std::move(pids), gain, outputUIDs = std::move(outputUIDs),
                           done = std::move(done), made = std::move(made)] {
        Services all = services;
        all.setup = setup.lock();
        AppTapResult result = open(all, pids, gain, outputUIDs, made);
        services.scheduler->post([done, result = std::move(result)] { done(result); });
    });
}

AppTapResult ProcessTap::open(const Services& services, const std::vector<qint32>& pids, float gain,
                              const QStringList& outputUIDs, const Level& level) {
    AudioSystem& audio = *services.audio;
    if (pids.empty()) {
        return AppTapError::failed;
    }
    // The processes the server knows; where it knows none (a player stopped, a notifier between
    // sounds), the tap takes their next streams and holds what the server gives those.
    const std::vector<AudioSystem::Process> known = audio.processes();
    std::vector<qint32> kept;
    for (const qint32 pid : pids) {
        if (std::any_of(known.begin(), known.end(), [&](const auto& p) { return p.pid == pid; })) {
            kept.push_back(pid);
        }
    }
    if (kept.empty()) {
        kept = pids;
    }

    // The chosen devices that are present, else the default output.
    const std::vector<AudioSystem::Device> devices = audio.devices(AudioSystem::Direction::output);
    const auto present = [&](const QString& uid) -> const AudioSystem::Device* {
        const auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& d) {
            return !uid.isEmpty() && d.uid == uid;
        });
        return found == devices.end() ? nullptr : &*found;
    };
    std::vector<std::pair<QString, const AudioSystem::Device*>> outputs;
    for (const QString& uid : outputUIDs) {
        if (const AudioSystem::Device* device = present(uid)) {
            outputs.emplace_back(uid, device);
        }
    }
    AudioSystem::TapRequest request;
    if (outputs.empty()) {
        const std::optional<QString> fallback = audio.defaultDevice(AudioSystem::Direction::output);
        if (!fallback || fallback->isEmpty()) {
            return AppTapError::failed;
        }
        outputs.emplace_back(*fallback, present(*fallback));
        request.followsDefault = true;
    }

    const AudioSystem::Device* main = outputs.front().second;
    const double sampleRate = main != nullptr && main->sampleRate && *main->sampleRate > 0
                                  ? *main->sampleRate
                                  : defaultSampleRate;
    request.pids = kept;
    request.tapName = tapName;
    request.aggregateName = AppVolumeCleanup::aggregateName();
    request.sampleRate = sampleRate;
    request.gain = level.gain;
    request.equalized = isEqualized(level.bands);
    for (const auto& [uid, device] : outputs) {
        const int count = device != nullptr && device->channels && *device->channels >= 1
                              ? *device->channels
                              : defaultChannels;
        request.outputs.push_back(AudioSystem::TapOutput{uid, count});
    }
    try {
        std::shared_ptr<Running> running = openRunning(audio, request, gain, level.bands);
        return std::shared_ptr<AppTapHandle>(
            new ProcessTap(std::move(running), services, request, level.bands));
    } catch (const AudioSystemError& error) {
        return error.kind() == AudioSystemError::Kind::permissionDenied
                   ? AppTapError::permissionDenied
                   : AppTapError::failed;
    }
}

std::shared_ptr<ProcessTap::Running> ProcessTap::openRunning(AudioSystem& audio,
                                                             const AudioSystem::TapRequest& base,
                                                             float initial,
                                                             const QList<int>& bands) {
    AudioSystem::TapRequest request = base;
    request.aggregateUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::vector<int> channels;
    for (const AudioSystem::TapOutput& output : request.outputs) {
        channels.push_back(output.channels);
    }
    auto running = std::make_shared<Running>();
    // The block applies the render's part of the gain; on the render path the server puts the
    // rest on the streams, and on the streams' own controls the block is never called.
    running->shared.target.store(AudioSystem::tapRenderGain(request.gain),
                                 std::memory_order_relaxed);
    if (isEqualized(bands)) {
        running->shared.equalizer.publish(AppVolumeEqualizer::bank(bands, request.sampleRate));
    }
    running->roles = ProcessTapIO::roles(channels);
    running->io = std::make_unique<ProcessTapIO>(running->shared, running->roles,
                                                 AudioSystem::tapRenderGain(initial),
                                                 ProcessTapIO::rampStep(request.sampleRate));
    // The block is reached by a plain pointer: the running memory outlives every call the
    // server makes (its tap stops before the memory can go).
    ProcessTapIO* io = running->io.get();
    AudioSystem::Render render = [io](std::span<const AudioSystem::Buffer> input,
                                      std::span<const AudioSystem::Buffer> output) {
        std::array<AudioBuffer, maximumBuffers> in{};
        std::array<AudioBuffer, maximumBuffers> out{};
        const std::size_t inCount = std::min(input.size(), maximumBuffers);
        const std::size_t outCount = std::min(output.size(), maximumBuffers);
        for (std::size_t i = 0; i < inCount; ++i) {
            in[i] = AudioBuffer{input[i].channels, input[i].byteSize, input[i].data};
        }
        for (std::size_t i = 0; i < outCount; ++i) {
            out[i] = AudioBuffer{output[i].channels, output[i].byteSize, output[i].data};
        }
        for (std::size_t i = outCount; i < output.size(); ++i) {
            if (output[i].data != nullptr) {
                std::memset(output[i].data, 0, output[i].byteSize);
            }
        }
        (*io)(std::span<const AudioBuffer>(in.data(), inCount),
              std::span<const AudioBuffer>(out.data(), outCount));
    };
    running->tap = audio.openTap(request, std::move(render));
    running->path = running->tap->path();
    return running;
}

ProcessTap::ProcessTap(std::shared_ptr<Running> running, const Services& services,
                       AudioSystem::TapRequest request, QList<int> bands)
    : running_(std::move(running)), services_{services.audio, services.setup, services.teardown,
                                              nullptr},
      scheduler_(services.scheduler), request_(std::move(request)),
      sampleRate_(request_.sampleRate), gain_(request_.gain), bands_(std::move(bands)) {}

ProcessTap::~ProcessTap() {
    stop();
}

AudioSystem::TapPath ProcessTap::path() const {
    return running_->path;
}

void ProcessTap::setGain(float gain) {
    if (isStopped_) {
        return;
    }
    gain_ = gain;
    running_->shared.target.store(AudioSystem::tapRenderGain(gain), std::memory_order_relaxed);
    running_->tap->setGain(gain);
    follow();
}

void ProcessTap::setBands(const QList<int>& bands) {
    const QList<int> normalized = AppVolumeEqualizer::normalized(bands);
    if (isStopped_ || normalized == bands_) {
        return;
    }
    bands_ = normalized;
    running_->shared.equalizer.publish(AppVolumeEqualizer::bank(bands_, sampleRate_));
    follow();
}

void ProcessTap::setResting(bool resting) {
    if (isStopped_ || resting_ == resting) {
        return;
    }
    resting_ = resting;
    follow();
}

AudioSystem::TapRequest ProcessTap::wanted() const {
    AudioSystem::TapRequest wanted = request_;
    wanted.gain = gain_;
    wanted.equalized = isEqualized(bands_);
    if (resting_) {
        // Nothing plays to shape or to share between devices; a boost that only a render can
        // give keeps the render, which the server suspends while the application is idle.
        wanted.equalized = false;
        wanted.outputs.resize(1);
    }
    return wanted;
}

void ProcessTap::follow() {
    const AudioSystem::TapRequest wanted = this->wanted();
    const AudioSystem::TapPath path = services_.audio->tapPath(wanted);
    if (path == running_->path) {
        // A change of way still under way is no longer wanted.
        switchNumber_ = 0;
        return;
    }
    if (!resting_ && parked_ && parked_->path == path) {
        // Back from a rest: the way it rested from is still there, its sink woken by the
        // application's own sound, and takes the streams back with one move. Made anew, the
        // tap took a fifth of a second, while the other devices heard nothing.
        switchNumber_ = 0;
        take(std::exchange(parked_, nullptr));
        return;
    }
    if (switchNumber_ != 0 && switchingTo_ == path) {
        return;
    }
    const std::shared_ptr<WorkQueue> setup = services_.setup;
    if (!setup) {
        return;
    }
    const int number = ++switches_;
    switchNumber_ = number;
    switchingTo_ = path;
    const std::weak_ptr<ProcessTap> self = weak_from_this();
    setup->async([self, number, audio = services_.audio, scheduler = scheduler_,
                  teardown = services_.teardown, wanted, bands = bands_] {
        std::shared_ptr<Running> running;
        try {
            // The old way keeps playing the level until this one runs: this one starts there.
            running = openRunning(*audio, wanted, wanted.gain, bands);
        } catch (const AudioSystemError&) {
            // The level keeps acting the way it does; the next change of level tries again.
        }
        const std::shared_ptr<Scheduler> main = scheduler.lock();
        if (!main) {
            if (running) {
                running->tap->stop();
            }
            return;
        }
        main->post([self, number, teardown, running] {
            const std::shared_ptr<ProcessTap> tap = self.lock();
            if (tap) {
                tap->switched(number, running);
            } else if (running) {
                teardown->async([running] { running->tap->stop(); });
            }
        });
    });
}

void ProcessTap::switched(int number, std::shared_ptr<Running> running) {
    if (isStopped_ || number != switchNumber_) {
        if (running) {
            services_.teardown->async([running] { running->tap->stop(); });
        }
        return;
    }
    switchNumber_ = 0;
    if (!running) {
        return;
    }
    take(std::move(running));
    follow();
}

void ProcessTap::take(std::shared_ptr<Running> running) {
    // The new way takes the level as it is now, which may have moved while it was made.
    running->shared.target.store(AudioSystem::tapRenderGain(gain_), std::memory_order_relaxed);
    running->shared.equalizer.publish(AppVolumeEqualizer::bank(bands_, sampleRate_));
    running->tap->setGain(gain_);
    std::shared_ptr<Running> old = std::exchange(running_, std::move(running));
    if (resting_ && !parked_ && old->path == AudioSystem::TapPath::render) {
        // Kept behind the rest: the server suspends its sink while the application is
        // paused, so it costs nothing, and the newer way holds the streams meanwhile.
        parked_ = std::move(old);
        return;
    }
    // A way made while one was kept behind a rest replaces that one too.
    services_.teardown->async([old = std::move(old), parked = std::exchange(parked_, nullptr)] {
        old->tap->stop();
        if (parked) {
            parked->tap->stop();
        }
    });
}

bool ProcessTap::rendersSound() const {
    return !isStopped_ && running_->path == AudioSystem::TapPath::render;
}

bool ProcessTap::heardAudio() const {
    return !isStopped_ && running_->shared.heard.load(std::memory_order_relaxed) != 0;
}

bool ProcessTap::isCaptureRefused() const {
    return !isStopped_ && running_->tap->isCaptureRefused();
}

void ProcessTap::stop() {
    if (isStopped_) {
        return;
    }
    isStopped_ = true;
    switchNumber_ = 0;
    // The work item holds the running memory; once the server's tap has stopped, the block is
    // never called again, so the memory may go with the last holder.
    services_.teardown->async([running = running_, parked = std::exchange(parked_, nullptr)] {
        running->tap->stop();
        if (parked) {
            parked->tap->stop();
        }
    });
}

} // namespace vellomira
