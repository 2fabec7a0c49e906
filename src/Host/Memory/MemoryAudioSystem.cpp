#include "Host/Memory/MemoryAudioSystem.h"

#include <algorithm>
#include <utility>

namespace vellomira {

namespace {

constexpr quint32 aggregateTransport = 0x67727570; // 'grup'

} // namespace

class MemoryAudioSystem::TapHandle final : public Tap {
public:
    explicit TapHandle(std::shared_ptr<MemoryTap> tap) : tap_(std::move(tap)) {}
    ~TapHandle() override { tap_->stop(); }

    TapPath path() const override { return tap_->path(); }
    void setGain(float gain) override { tap_->setGain(gain); }
    void stop() override { tap_->stop(); }
    bool isCaptureRefused() const override { return tap_->isCaptureRefused(); }

private:
    std::shared_ptr<MemoryTap> tap_;
};

MemoryAudioSystem::MemoryTap::MemoryTap(MemoryAudioSystem& system, TapRequest request,
                                        Render render, quint32 deviceID)
    : system_(system), systemAlive_(system.alive_), request_(std::move(request)),
      render_(std::move(render)), deviceID_(deviceID) {}

void MemoryAudioSystem::MemoryTap::stop() {
    {
        std::lock_guard lock(mutex_);
        ++stopCount_;
        if (stopped_) {
            return;
        }
        stopped_ = true;
    }
    if (systemAlive_.lock()) {
        system_.tapStopped(*this);
    }
}

std::vector<float> MemoryAudioSystem::MemoryTap::gains() const {
    std::lock_guard lock(mutex_);
    return gains_;
}

void MemoryAudioSystem::MemoryTap::setGain(float gain) {
    std::lock_guard lock(mutex_);
    gains_.push_back(gain);
}

bool MemoryAudioSystem::MemoryTap::isCaptureRefused() const {
    std::lock_guard lock(mutex_);
    return captureRefused_;
}

bool MemoryAudioSystem::MemoryTap::isStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

int MemoryAudioSystem::MemoryTap::stopCount() const {
    std::lock_guard lock(mutex_);
    return stopCount_;
}

std::vector<std::vector<float>>
MemoryAudioSystem::MemoryTap::process(const std::vector<float>& stereo) {
    std::vector<std::vector<float>> outputs(request_.outputs.size());
    if (isStopped()) {
        return outputs;
    }
    const std::size_t frames = stereo.size() / 2;
    std::vector<float> input(stereo.begin(),
                             stereo.begin() + static_cast<std::ptrdiff_t>(frames * 2));
    if (isCaptureRefused()) {
        std::fill(input.begin(), input.end(), 0.0f);
    }
    if (path_ == TapPath::render) {
        const std::vector<float> set = gains();
        const float share = tapStreamGain(set.empty() ? request_.gain : set.back());
        for (float& sample : input) {
            sample *= share;
        }
    }
    // Output buffers start with noise, so a render that leaves bytes unwritten shows.
    std::vector<Buffer> outputBuffers;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const int channels = std::max(request_.outputs[i].channels, 0);
        outputs[i].assign(frames * static_cast<std::size_t>(channels), 0.5f);
        outputBuffers.push_back(Buffer{
            static_cast<std::uint32_t>(channels),
            static_cast<std::uint32_t>(outputs[i].size() * sizeof(float)), outputs[i].data()});
    }
    const Buffer inputBuffer{2, static_cast<std::uint32_t>(input.size() * sizeof(float)),
                             input.data()};
    render_(std::span<const Buffer>(&inputBuffer, 1), outputBuffers);
    return outputs;
}

MemoryAudioSystem::MemoryAudioSystem(Scheduler& scheduler) : observers_(scheduler) {}

MemoryAudioSystem::~MemoryAudioSystem() = default;

bool MemoryAudioSystem::isAvailable() const {
    std::lock_guard lock(mutex_);
    ++availabilityChecks_;
    return available_;
}

bool MemoryAudioSystem::isConnected() const {
    std::lock_guard lock(mutex_);
    return available_ && connected_;
}

void MemoryAudioSystem::setConnected(bool connected) {
    {
        std::lock_guard lock(mutex_);
        connected_ = connected;
    }
    notify(Event{Change::connection, Direction::output, {}});
}

void MemoryAudioSystem::setPathRule(std::function<TapPath(const TapRequest&)> rule) {
    std::lock_guard lock(mutex_);
    pathRule_ = std::move(rule);
}

AudioSystem::TapPath MemoryAudioSystem::tapPath(const TapRequest& request) {
    std::lock_guard lock(mutex_);
    return pathRule_ ? pathRule_(request) : TapPath::render;
}

int MemoryAudioSystem::availabilityChecks() const {
    std::lock_guard lock(mutex_);
    return availabilityChecks_;
}

std::vector<AudioSystem::Process> MemoryAudioSystem::processes() {
    std::lock_guard lock(mutex_);
    std::vector<Process> result;
    if (!available_) {
        return result;
    }
    for (const auto& [pid, process] : processes_) {
        result.push_back(process);
        const auto putOn = putOn_.find(pid);
        result.back().device =
            putOn != putOn_.end() ? putOn->second : defaultOutput_.value_or(QString());
    }
    return result;
}

std::optional<AudioSystem::ProcessInfo> MemoryAudioSystem::processInfo(qint32 pid) {
    std::lock_guard lock(mutex_);
    ++processInfoReads_;
    const auto found = processTable_.find(pid);
    if (found == processTable_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<AudioSystem::Device> MemoryAudioSystem::devices(Direction direction) {
    std::lock_guard lock(mutex_);
    if (!available_) {
        return {};
    }
    return direction == Direction::output ? outputs_ : inputs_;
}

std::optional<QString> MemoryAudioSystem::defaultDevice(Direction direction) {
    std::lock_guard lock(mutex_);
    if (!available_) {
        return std::nullopt;
    }
    return direction == Direction::output ? defaultOutput_ : defaultInput_;
}

AudioSystem::Device* MemoryAudioSystem::find(Direction direction, const QString& uid) {
    auto& list = direction == Direction::output ? outputs_ : inputs_;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const Device& d) { return d.uid == uid; });
    return found == list.end() ? nullptr : &*found;
}

std::optional<AudioSystem::Device> MemoryAudioSystem::device(Direction direction,
                                                             const QString& uid) const {
    std::lock_guard lock(mutex_);
    const auto& list = direction == Direction::output ? outputs_ : inputs_;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const Device& d) { return d.uid == uid; });
    return found == list.end() ? std::nullopt : std::optional<Device>(*found);
}

void MemoryAudioSystem::setDefaultDevice(Direction direction, const QString& uid) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (available_ && find(direction, uid) != nullptr) {
        changeDefault(direction, uid);
    }
}

void MemoryAudioSystem::setVolume(Direction direction, const QString& uid, quint32 element,
                                  float volume) {
    std::lock_guard lock(mutex_);
    ++writes_;
    Device* found = available_ ? find(direction, uid) : nullptr;
    if (found == nullptr) {
        return;
    }
    const bool settable = std::any_of(found->volumes.begin(), found->volumes.end(),
                                      [&](const VolumeElement& e) { return e.element == element; });
    if (settable) {
        changeVolume(direction, uid, element, std::clamp(volume, 0.0f, 1.0f));
    }
}

void MemoryAudioSystem::setMuted(Direction direction, const QString& uid, quint32 element,
                                 bool muted) {
    std::lock_guard lock(mutex_);
    ++writes_;
    Device* found = available_ ? find(direction, uid) : nullptr;
    if (found == nullptr) {
        return;
    }
    const bool settable = std::any_of(found->mutes.begin(), found->mutes.end(),
                                      [&](const MuteElement& e) { return e.element == element; });
    if (settable) {
        changeMute(direction, uid, element, muted);
    }
}

bool MemoryAudioSystem::setSampleRate(const QString& uid, double rate) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (!available_ || refusesSampleRates_) {
        return false;
    }
    for (const Direction direction : {Direction::output, Direction::input}) {
        if (Device* found = find(direction, uid)) {
            const bool offered = std::any_of(
                found->sampleRateRanges.begin(), found->sampleRateRanges.end(),
                [&](const auto& range) { return rate >= range.first && rate <= range.second; });
            if (offered) {
                changeSampleRate(direction, uid, rate);
            }
            return true;
        }
    }
    return true;
}

std::vector<AudioSystem::AggregateDevice> MemoryAudioSystem::aggregateDevices() {
    std::lock_guard lock(mutex_);
    return available_ ? aggregates_ : std::vector<AggregateDevice>{};
}

void MemoryAudioSystem::destroyAggregateDevice(quint32 id) {
    std::lock_guard lock(mutex_);
    ++writes_;
    const auto found = std::find_if(aggregates_.begin(), aggregates_.end(),
                                    [&](const AggregateDevice& a) { return a.id == id; });
    if (!available_ || found == aggregates_.end()) {
        return;
    }
    aggregates_.erase(found);
    std::erase_if(outputs_, [&](const Device& d) { return d.id == id; });
    // A live tap whose device is destroyed under it plays no more, as on a real server, which
    // says so.
    bool lost = false;
    for (const auto& tap : taps_) {
        if (tap->deviceID() == id) {
            std::lock_guard tapLock(tap->mutex_);
            lost = lost || !tap->stopped_;
            tap->stopped_ = true;
        }
    }
    notify(Event{Change::devices, Direction::output, {}});
    if (lost) {
        notify(Event{Change::tapLost, Direction::output, {}});
    }
}

std::unique_ptr<AudioSystem::Tap> MemoryAudioSystem::openTap(const TapRequest& request,
                                                             Render render) {
    std::lock_guard lock(mutex_);
    ++openTapCalls_;
    if (!available_ || !connected_) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no sound server");
    }
    if (failingTaps_ > 0) {
        --failingTaps_;
        throw AudioSystemError(nextFailure_, "tap failure asked for by the test");
    }
    if (tapFailure_) {
        throw AudioSystemError(*tapFailure_, "tap failure asked for by the test");
    }
    if (request.pids.empty()) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no process");
    }
    if (request.outputs.empty()) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no output device");
    }
    for (const TapOutput& output : request.outputs) {
        if (find(Direction::output, output.uid) == nullptr || output.channels < 1) {
            throw AudioSystemError(AudioSystemError::Kind::failed, "no such output device");
        }
    }
    const quint32 id = nextID_++;
    aggregates_.push_back(AggregateDevice{id, request.aggregateName});
    Device device;
    device.id = id;
    device.uid = request.aggregateUID;
    device.name = request.aggregateName;
    device.channels = 2;
    device.transport = aggregateTransport;
    device.sampleRate = request.sampleRate;
    device.sampleRateRanges = {{request.sampleRate, request.sampleRate}};
    outputs_.push_back(device);
    auto tap = std::make_shared<MemoryTap>(*this, request, std::move(render), id);
    tap->path_ = pathRule_ ? pathRule_(request) : TapPath::render;
    taps_.push_back(tap);
    notify(Event{Change::devices, Direction::output, {}});
    return std::make_unique<TapHandle>(std::move(tap));
}

void MemoryAudioSystem::tapStopped(MemoryTap& tap) {
    std::lock_guard lock(mutex_);
    const quint32 id = tap.deviceID();
    const auto found = std::find_if(aggregates_.begin(), aggregates_.end(),
                                    [&](const AggregateDevice& a) { return a.id == id; });
    if (found == aggregates_.end()) {
        return;
    }
    aggregates_.erase(found);
    std::erase_if(outputs_, [&](const Device& d) { return d.id == id; });
    notify(Event{Change::devices, Direction::output, {}});
}

std::unique_ptr<AudioSystem::Observation> MemoryAudioSystem::observe(std::vector<Change> wanted,
                                                                     Observer observer) {
    return observers_.observe(std::move(wanted), std::move(observer));
}

void MemoryAudioSystem::notify(const Event& event) {
    observers_.notify(event);
}

std::optional<int> MemoryAudioSystem::alertVolume() {
    std::lock_guard lock(mutex_);
    return available_ ? alertVolume_ : std::nullopt;
}

void MemoryAudioSystem::setAlertVolume(int percent) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (available_) {
        writtenAlertVolume_ = percent;
        alertVolume_ = percent;
    }
}

void MemoryAudioSystem::setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

void MemoryAudioSystem::play(qint32 pid, const QString& bundleID, const QString& name,
                             const QString& program) {
    std::lock_guard lock(mutex_);
    processes_[pid] = Process{pid, bundleID, name, true, program, {}};
    processTable_.try_emplace(pid, ProcessInfo{1, name});
    notify(Event{Change::processes, Direction::output, {}});
}

void MemoryAudioSystem::pause(qint32 pid) {
    std::lock_guard lock(mutex_);
    const auto found = processes_.find(pid);
    if (found != processes_.end()) {
        found->second.isPlaying = false;
        notify(Event{Change::processes, Direction::output, {}});
    }
}

void MemoryAudioSystem::endStreams(qint32 pid) {
    std::lock_guard lock(mutex_);
    if (processes_.erase(pid) > 0) {
        notify(Event{Change::processes, Direction::output, {}});
    }
}

void MemoryAudioSystem::setProcessInfo(qint32 pid, std::optional<ProcessInfo> info) {
    std::lock_guard lock(mutex_);
    if (info) {
        processTable_[pid] = *info;
    } else {
        processTable_.erase(pid);
    }
}

void MemoryAudioSystem::addDevice(Direction direction, Device device) {
    std::lock_guard lock(mutex_);
    if (device.id == 0) {
        device.id = nextID_++;
    }
    if (Device* existing = find(direction, device.uid)) {
        *existing = device;
    } else {
        (direction == Direction::output ? outputs_ : inputs_).push_back(device);
    }
    notify(Event{Change::devices, direction, {}});
}

void MemoryAudioSystem::removeDevice(Direction direction, const QString& uid) {
    std::lock_guard lock(mutex_);
    auto& list = direction == Direction::output ? outputs_ : inputs_;
    const auto removed = std::erase_if(list, [&](const Device& d) { return d.uid == uid; });
    if (removed == 0) {
        return;
    }
    auto& current = direction == Direction::output ? defaultOutput_ : defaultInput_;
    if (current == uid) {
        // The server falls back to the first device left, as a real one does, though never to
        // a tap's own device.
        const auto fallback = std::find_if(list.begin(), list.end(), [](const Device& d) {
            return d.transport != aggregateTransport;
        });
        current = fallback == list.end() ? std::nullopt : std::optional<QString>(fallback->uid);
        notify(Event{Change::devices, direction, {}});
        notify(Event{Change::defaultDevice, direction, {}});
        return;
    }
    notify(Event{Change::devices, direction, {}});
}

void MemoryAudioSystem::moveByHand(qint32 pid, const QString& uid) {
    std::lock_guard lock(mutex_);
    putOn_[pid] = uid;
    notify(Event{Change::processes, Direction::output, {}});
}

void MemoryAudioSystem::followDefaultOutput(const std::vector<qint32>& pids) {
    std::lock_guard lock(mutex_);
    ++writes_;
    bool moved = false;
    for (const qint32 pid : pids) {
        moved = putOn_.erase(pid) > 0 || moved;
    }
    if (moved) {
        notify(Event{Change::processes, Direction::output, {}});
    }
}

void MemoryAudioSystem::moveElsewhere(qint32 pid, const QString& uid) {
    notify(Event{Change::processMoved, Direction::output, uid, pid});
}

void MemoryAudioSystem::changeDefault(Direction direction, const QString& uid) {
    std::lock_guard lock(mutex_);
    auto& current = direction == Direction::output ? defaultOutput_ : defaultInput_;
    if (current == uid) {
        return;
    }
    current = uid;
    notify(Event{Change::defaultDevice, direction, {}});
    // The streams nobody put elsewhere follow it.
    if (direction == Direction::output &&
        std::any_of(processes_.begin(), processes_.end(),
                    [&](const auto& process) { return !putOn_.contains(process.first); })) {
        notify(Event{Change::processes, Direction::output, {}});
    }
}

void MemoryAudioSystem::changeVolume(Direction direction, const QString& uid, quint32 element,
                                     std::optional<float> volume) {
    std::lock_guard lock(mutex_);
    Device* found = find(direction, uid);
    if (found == nullptr) {
        return;
    }
    for (VolumeElement& e : found->volumes) {
        if (e.element == element) {
            e.volume = volume;
            notify(Event{Change::levels, direction, uid});
        }
    }
}

void MemoryAudioSystem::changeMute(Direction direction, const QString& uid, quint32 element,
                                   std::optional<bool> muted) {
    std::lock_guard lock(mutex_);
    Device* found = find(direction, uid);
    if (found == nullptr) {
        return;
    }
    for (MuteElement& e : found->mutes) {
        if (e.element == element) {
            e.isMuted = muted;
            notify(Event{Change::levels, direction, uid});
        }
    }
}

void MemoryAudioSystem::changeSampleRate(Direction direction, const QString& uid,
                                         std::optional<double> rate) {
    std::lock_guard lock(mutex_);
    Device* found = find(direction, uid);
    if (found == nullptr || found->sampleRate == rate) {
        return;
    }
    found->sampleRate = rate;
    notify(Event{Change::sampleRate, direction, uid});
}

void MemoryAudioSystem::setRefusesSampleRates(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesSampleRates_ = refuses;
}

void MemoryAudioSystem::setAlertVolumeReading(std::optional<int> percent) {
    std::lock_guard lock(mutex_);
    alertVolume_ = percent;
}

std::optional<int> MemoryAudioSystem::writtenAlertVolume() const {
    std::lock_guard lock(mutex_);
    return writtenAlertVolume_;
}

quint32 MemoryAudioSystem::addLeftoverAggregate(const QString& name) {
    std::lock_guard lock(mutex_);
    const quint32 id = nextID_++;
    aggregates_.push_back(AggregateDevice{id, name});
    Device device;
    device.id = id;
    device.uid = QStringLiteral("leftover-") + QString::number(id);
    device.name = name;
    device.channels = 2;
    device.transport = aggregateTransport;
    outputs_.push_back(device);
    return id;
}

void MemoryAudioSystem::setTapFailure(std::optional<AudioSystemError::Kind> kind) {
    std::lock_guard lock(mutex_);
    tapFailure_ = kind;
}

void MemoryAudioSystem::failNextTaps(int count, AudioSystemError::Kind kind) {
    std::lock_guard lock(mutex_);
    failingTaps_ = count;
    nextFailure_ = kind;
}

void MemoryAudioSystem::refuseCapture(MemoryTap& tap) {
    std::lock_guard lock(tap.mutex_);
    tap.captureRefused_ = true;
}

std::vector<std::shared_ptr<MemoryAudioSystem::MemoryTap>> MemoryAudioSystem::taps() const {
    std::lock_guard lock(mutex_);
    return taps_;
}

std::vector<std::shared_ptr<MemoryAudioSystem::MemoryTap>> MemoryAudioSystem::runningTaps() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<MemoryTap>> running;
    std::copy_if(taps_.begin(), taps_.end(), std::back_inserter(running),
                 [](const auto& tap) { return !tap->isStopped(); });
    return running;
}

std::shared_ptr<MemoryAudioSystem::MemoryTap> MemoryAudioSystem::runningTap(qint32 pid) const {
    // The newest: as on the server, it holds the streams while an older one is still there.
    const std::vector<std::shared_ptr<MemoryTap>> running = runningTaps();
    for (auto tap = running.rbegin(); tap != running.rend(); ++tap) {
        const auto& pids = (*tap)->request().pids;
        if (std::find(pids.begin(), pids.end(), pid) != pids.end()) {
            return *tap;
        }
    }
    return nullptr;
}

void MemoryAudioSystem::releaseEarlierRun() {
    std::lock_guard lock(mutex_);
    earlierRunReleases_.push_back(openTapCalls_);
}

std::vector<int> MemoryAudioSystem::earlierRunReleases() const {
    std::lock_guard lock(mutex_);
    return earlierRunReleases_;
}

int MemoryAudioSystem::openTapCalls() const {
    std::lock_guard lock(mutex_);
    return openTapCalls_;
}

bool MemoryAudioSystem::isDirectOutputSilent(qint32 pid) const {
    return runningTap(pid) != nullptr;
}

int MemoryAudioSystem::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

int MemoryAudioSystem::processInfoReads() const {
    std::lock_guard lock(mutex_);
    return processInfoReads_;
}

int MemoryAudioSystem::observationCount() const {
    return observers_.count();
}

bool MemoryAudioSystem::isObserved(Change change) const {
    return observers_.isObserved(change);
}

} // namespace vellomira
