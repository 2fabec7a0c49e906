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

// Allocated once when the tap is made and never moved: the block points into it. It lives
// until the server has stopped calling the block and the main thread has let the tap go.
struct ProcessTap::Running {
    ProcessTapIO::Shared shared;
    std::vector<std::uint8_t> roles;
    std::unique_ptr<ProcessTapIO> io;
    std::unique_ptr<AudioSystem::Tap> tap;
};

void ProcessTap::create(std::vector<qint32> pids, float gain, QStringList outputUIDs,
                        const Services& services, Completion done) {
    services.setup->async([services, pids = std::move(pids), gain,
                           outputUIDs = std::move(outputUIDs), done = std::move(done)] {
        AppTapResult result = open(*services.audio, pids, gain, outputUIDs, services.teardown);
        services.scheduler->post([done, result = std::move(result)] { done(result); });
    });
}

AppTapResult ProcessTap::open(AudioSystem& audio, const std::vector<qint32>& pids, float gain,
                              const QStringList& outputUIDs, std::shared_ptr<WorkQueue> teardown) {
    // The processes the server knows; a tap of none would hear nothing.
    const std::vector<AudioSystem::Process> known = audio.processes();
    std::vector<qint32> kept;
    for (const qint32 pid : pids) {
        if (std::any_of(known.begin(), known.end(), [&](const auto& p) { return p.pid == pid; })) {
            kept.push_back(pid);
        }
    }
    if (kept.empty()) {
        return AppTapError::failed;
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
    if (outputs.empty()) {
        const std::optional<QString> fallback = audio.defaultDevice(AudioSystem::Direction::output);
        if (!fallback || fallback->isEmpty()) {
            return AppTapError::failed;
        }
        outputs.emplace_back(*fallback, present(*fallback));
    }

    const AudioSystem::Device* main = outputs.front().second;
    const double sampleRate = main != nullptr && main->sampleRate && *main->sampleRate > 0
                                  ? *main->sampleRate
                                  : defaultSampleRate;
    AudioSystem::TapRequest request;
    request.pids = kept;
    request.tapName = tapName;
    request.aggregateName = AppVolumeCleanup::aggregateName();
    request.aggregateUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.sampleRate = sampleRate;
    std::vector<int> channels;
    for (const auto& [uid, device] : outputs) {
        const int count = device != nullptr && device->channels && *device->channels >= 1
                              ? *device->channels
                              : defaultChannels;
        channels.push_back(count);
        request.outputs.push_back(AudioSystem::TapOutput{uid, count});
    }

    auto running = std::make_shared<Running>();
    running->shared.target.store(gain, std::memory_order_relaxed);
    running->roles = ProcessTapIO::roles(channels);
    running->io = std::make_unique<ProcessTapIO>(running->shared, running->roles, gain,
                                                 ProcessTapIO::rampStep(sampleRate));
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
    try {
        running->tap = audio.openTap(request, std::move(render));
    } catch (const AudioSystemError& error) {
        return error.kind() == AudioSystemError::Kind::permissionDenied
                   ? AppTapError::permissionDenied
                   : AppTapError::failed;
    }
    return std::shared_ptr<AppTapHandle>(
        new ProcessTap(std::move(running), std::move(teardown), sampleRate));
}

ProcessTap::ProcessTap(std::shared_ptr<Running> running, std::shared_ptr<WorkQueue> teardown,
                       double sampleRate)
    : running_(std::move(running)), teardown_(std::move(teardown)), sampleRate_(sampleRate),
      bands_(AppVolumeEqualizer::flat()) {}

ProcessTap::~ProcessTap() {
    stop();
}

void ProcessTap::setGain(float gain) {
    if (!isStopped_) {
        running_->shared.target.store(gain, std::memory_order_relaxed);
    }
}

void ProcessTap::setBands(const QList<int>& bands) {
    const QList<int> normalized = AppVolumeEqualizer::normalized(bands);
    if (isStopped_ || normalized == bands_) {
        return;
    }
    bands_ = normalized;
    running_->shared.equalizer.publish(AppVolumeEqualizer::bank(bands_, sampleRate_));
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
    // The work item holds the running memory; once the server's tap has stopped, the block is
    // never called again, so the memory may go with the last holder.
    teardown_->async([running = running_] { running->tap->stop(); });
}

} // namespace vellomira
