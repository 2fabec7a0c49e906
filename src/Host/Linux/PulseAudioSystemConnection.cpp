#include "Host/Linux/PulseAudioSystemCore.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace vellomira {

using namespace pulse_core;

namespace {

// Taps open off the main thread: a busy server may be slow to take a connection without harm.
constexpr double audioConnectTimeout = 10.0;
// A lost server is asked again after these many seconds, doubling up to the longest: a server
// that restarts is back within a moment, one that is gone for good is not asked in a hurry.
constexpr double firstRetry = 0.25;
constexpr double longestRetry = 5.0;
constexpr double reconnectTimeout = 2.0;

float volumeOf(const pa_cvolume& volume) {
    if (volume.channels == 0) {
        return 0.0f;
    }
    return std::clamp(float(pa_cvolume_max(&volume)) / float(PA_VOLUME_NORM), 0.0f, 1.0f);
}

} // namespace

// The connection, its subscription to the server's changes, and the picture read from them.

PulseAudioSystem::Core::~Core() {
    {
        std::lock_guard lock(connectionMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (reconnecting_.joinable()) {
        reconnecting_.join();
    }
    // The loop's thread goes first: its callbacks use everything else here.
    if (connection_) {
        connection_->stop();
    }
}

PulseAudioSystem::Core::Connected PulseAudioSystem::Core::current() const {
    std::lock_guard lock(connectionMutex_);
    return Connected{connected_ ? connection_ : nullptr, generation_};
}

bool PulseAudioSystem::Core::isConnected() const {
    return connected_;
}

bool PulseAudioSystem::Core::start(double timeout) {
    if (!connect(timeout)) {
        return false;
    }
    reconnecting_ = std::thread([this] { reconnect(); });
    return true;
}

bool PulseAudioSystem::Core::connect(double timeout) {
    std::shared_ptr<PulseConnection> connection =
        PulseConnection::open("Vellomira", "vellomira.audio", timeout);
    if (!connection) {
        return false;
    }
    connection->onLost([this] { lost(); });
    bool ready = false;
    {
        PulseConnection::Lock lock(*connection);
        pa_context* context = connection->context();
        // A lost connection never answers the reads it had under way.
        streamReads_.clear();
        streamsChanged_ = false;
        checks_.clear();
        pa_context_set_subscribe_callback(context, &Core::subscribed, this);
        // Subscribed before the first reads, so no change between them and the reads is
        // missed.
        const auto mask = static_cast<pa_subscription_mask_t>(
            PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
            PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER);
        ready = connection->wait(pa_context_subscribe(context, mask, nullptr, nullptr));
        for (pa_operation* read : {readServer(context), readSinks(context), readSources(context),
                                   readStreams(context)}) {
            ready = connection->wait(read) && ready;
        }
        if (!ready) {
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
        }
    }
    if (!ready) {
        connection->stop();
        return false;
    }
    {
        std::lock_guard lock(connectionMutex_);
        connection_ = std::move(connection);
        ++generation_;
        connected_ = true;
    }
    std::vector<std::pair<QByteArray, Remembered>> orphans;
    {
        std::lock_guard lock(mutex);
        claimGeneration_ = generation_;
        // The claims of a lost server are gone; a server that kept its saved entries (one
        // restarted) gets back what it had before them.
        orphans = letGo();
        guard();
    }
    if (!orphans.empty()) {
        std::vector<bool> taken;
        std::shared_ptr<PulseConnection> now = current().connection;
        if (now) {
            PulseConnection::Lock lock(*now);
            for (const auto& [key, remembered] : orphans) {
                taken.push_back(now->wait(putBack(now->context(), key, remembered)));
            }
        }
        taken.resize(orphans.size(), false);
        // A restarted server may have given an application's new stream what it saved of a
        // claim before the put back: what the claims had it save stays known.
        std::lock_guard lock(mutex);
        settle(orphans, taken, false);
    }
    return true;
}

void PulseAudioSystem::Core::reconnect() {
    std::unique_lock lock(connectionMutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || lostFlag_; });
        if (stopping_) {
            return;
        }
        lostFlag_ = false;
        // The dead connection's thread is ended here, never on itself.
        std::shared_ptr<PulseConnection> dead = std::move(connection_);
        lock.unlock();
        if (dead) {
            dead->stop();
        }
        dead.reset();
        double delay = firstRetry;
        bool back = false;
        while (!back) {
            back = connect(reconnectTimeout);
            lock.lock();
            if (stopping_) {
                return;
            }
            if (!back) {
                wake_.wait_for(lock, std::chrono::duration<double>(delay),
                               [this] { return stopping_; });
                delay = std::min(delay * 2, longestRetry);
                if (stopping_) {
                    return;
                }
            }
            lock.unlock();
        }
        notify(Event{Change::connection, Direction::output, {}});
        lock.lock();
    }
}

std::shared_ptr<PulseConnection> PulseAudioSystem::Core::audioConnection() {
    std::lock_guard lock(audioMutex_);
    std::shared_ptr<PulseConnection> audio = audio_.lock();
    const bool ready = audio && [&] {
        PulseConnection::Lock loopLock(*audio);
        return audio->isReady();
    }();
    // One that the server dropped stays with the taps it fed, which are dead too.
    if (!ready) {
        audio = PulseConnection::open("Vellomira", "vellomira.io", audioConnectTimeout,
                                      PulseTapStreams::wakeInterval, true);
        audio_ = audio;
    }
    return audio;
}

void PulseAudioSystem::Core::subscribed(pa_context* context, pa_subscription_event_type_t type,
                                        quint32, void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    pa_operation* read = nullptr;
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        read = self->readSinks(context);
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        read = self->readSources(context);
        break;
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        if (!self->streamReads_.empty()) {
            self->streamsChanged_ = true;
        } else {
            read = self->readStreams(context);
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        read = self->readServer(context);
        break;
    default:
        break;
    }
    if (read != nullptr) {
        pa_operation_unref(read);
    }
}

pa_operation* PulseAudioSystem::Core::readSinks(pa_context* context) {
    return pa_context_get_sink_info_list(context, &Core::sinkListed, this);
}

pa_operation* PulseAudioSystem::Core::readSources(pa_context* context) {
    return pa_context_get_source_info_list(context, &Core::sourceListed, this);
}

pa_operation* PulseAudioSystem::Core::readStreams(pa_context* context) {
    pa_operation* read = pa_context_get_sink_input_info_list(context, &Core::streamListed, this);
    if (read != nullptr) {
        streamReads_.push_back(volumesSent_);
    }
    return read;
}

pa_operation* PulseAudioSystem::Core::readServer(pa_context* context) {
    return pa_context_get_server_info(context, &Core::serverRead, this);
}

template <typename Info>
PulseAudioSystem::Core::DeviceEntry PulseAudioSystem::Core::entryOf(const Info& info) const {
    DeviceEntry entry;
    Device& device = entry.device;
    device.id = info.index;
    device.uid = QString::fromUtf8(info.name != nullptr ? info.name : "");
    device.name = QString::fromUtf8(info.description != nullptr ? info.description : "");
    device.volumes = {VolumeElement{0, volumeOf(info.volume)}};
    device.mutes = {MuteElement{0, info.mute != 0}};
    device.channels = info.channel_map.channels;
    device.transport = PulseAudioSystem::transport(
        info.proplist, info.active_port != nullptr ? info.active_port->name : nullptr);
    if (info.sample_spec.rate > 0) {
        device.sampleRate = info.sample_spec.rate;
        device.sampleRateRanges = {{double(info.sample_spec.rate), double(info.sample_spec.rate)}};
    }
    entry.volume = info.volume;
    entry.module = info.owner_module;
    entry.isAggregate = pa_proplist_contains(info.proplist, aggregateProperty) == 1;
    if (const char* owner = pa_proplist_gets(info.proplist, ownerProperty)) {
        entry.owner = owner;
    }
    return entry;
}

void PulseAudioSystem::Core::sinkListed(pa_context* context, const pa_sink_info* info, int eol,
                                        void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    if (eol < 0) {
        self->readingSinks_.clear();
    } else if (eol > 0) {
        self->devicesRead(context, Direction::output, std::exchange(self->readingSinks_, {}));
    } else {
        DeviceEntry entry = self->entryOf(*info);
        entry.flatVolume = (info->flags & PA_SINK_FLAT_VOLUME) != 0;
        self->readingSinks_.push_back(std::move(entry));
    }
}

void PulseAudioSystem::Core::sourceListed(pa_context* context, const pa_source_info* info, int eol,
                                          void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    if (eol < 0) {
        self->readingSources_.clear();
    } else if (eol > 0) {
        self->devicesRead(context, Direction::input, std::exchange(self->readingSources_, {}));
    } else if (info->monitor_of_sink == PA_INVALID_INDEX) {
        // A monitor is an output heard back, not a capture device.
        self->readingSources_.push_back(self->entryOf(*info));
    }
}

void PulseAudioSystem::Core::streamListed(pa_context* context, const pa_sink_input_info* info,
                                          int eol, void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    if (eol != 0) {
        quint64 readAfter = 0;
        if (!self->streamReads_.empty()) {
            readAfter = self->streamReads_.front();
            self->streamReads_.pop_front();
        }
        if (eol < 0) {
            self->readingStreams_.clear();
        } else {
            self->streamsRead(context, std::exchange(self->readingStreams_, {}), readAfter);
        }
        if (self->streamReads_.empty() && std::exchange(self->streamsChanged_, false)) {
            if (pa_operation* again = self->readStreams(context)) {
                pa_operation_unref(again);
            }
        }
        return;
    }
    bool ok = false;
    const qint32 pid = property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID).toInt(&ok);
    if (!ok || pid <= 0) {
        return;
    }
    StreamEntry entry;
    entry.index = info->index;
    entry.sink = info->sink;
    entry.pid = pid;
    entry.name = property(info->proplist, PA_PROP_APPLICATION_NAME);
    entry.bundleID = PulseAudioSystem::bundleID(info->proplist);
    entry.program = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    entry.corked = info->corked != 0;
    entry.volume = info->volume;
    entry.map = info->channel_map;
    entry.volumeWritable = info->has_volume != 0 && info->volume_writable != 0;
    entry.mute = info->mute != 0;
    entry.restoreKey = PulseAudioSystem::restoreKey(info->proplist);
    self->readingStreams_.push_back(std::move(entry));
}

void PulseAudioSystem::Core::serverRead(pa_context* context, const pa_server_info* info,
                                        void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    if (info == nullptr) {
        return;
    }
    auto nameOf = [](const char* name) {
        return name != nullptr && *name != '\0' ? std::optional<QString>(QString::fromUtf8(name))
                                                : std::nullopt;
    };
    self->serverDefaultSink_ = nameOf(info->default_sink_name);
    self->serverDefaultSource_ = nameOf(info->default_source_name);
    self->serverCookie_ = info->cookie;
    self->publishDefaults(context);
}

void PulseAudioSystem::Core::publishDefaults(pa_context* context) {
    std::optional<QString> sink = serverDefaultSink_;
    bool redirect = false;
    bool sinkChanged = false;
    bool sourceChanged = false;
    Sent sent;
    {
        std::lock_guard lock(mutex);
        // When the default goes, the server may fall back to a tap's sink (it weighs every
        // virtual sink alike); applications must never play there by default, so the first
        // other device takes its place.
        const auto isTap = [&](const QString& name) {
            return std::any_of(sinks.begin(), sinks.end(), [&](const DeviceEntry& e) {
                return e.isAggregate && e.device.uid == name;
            });
        };
        if (sink && isTap(*sink)) {
            const auto other = std::find_if(sinks.begin(), sinks.end(),
                                            [](const DeviceEntry& e) { return !e.isAggregate; });
            sink = other != sinks.end() ? std::optional(other->device.uid) : std::nullopt;
            redirect = sink.has_value();
        }
        const std::optional<QString> former = std::exchange(defaultSink, sink);
        sinkChanged = former != sink;
        sourceChanged = std::exchange(defaultSource, serverDefaultSource_) != serverDefaultSource_;
        if (sinkChanged) {
            formerDefaultSink_ = former;
            followDefault(context, sent);
        }
    }
    sendMoves(context, sent);
    release(sent.others);
    if (redirect) {
        const QByteArray name = sink->toUtf8();
        if (pa_operation* write =
                pa_context_set_default_sink(context, name.constData(), nullptr, nullptr)) {
            pa_operation_unref(write);
        }
    }
    if (sinkChanged) {
        notify(Event{Change::defaultDevice, Direction::output, {}});
    }
    if (sourceChanged) {
        notify(Event{Change::defaultDevice, Direction::input, {}});
    }
}

void PulseAudioSystem::Core::devicesRead(pa_context* context, Direction direction,
                                         std::vector<DeviceEntry> entries) {
    std::vector<DeviceEntry> old;
    bool tapLost = false;
    Sent lostSent;
    {
        std::lock_guard lock(mutex);
        auto& list = direction == Direction::output ? sinks : sources;
        old = std::exchange(list, entries);
        if (direction == Direction::output) {
            // A tap's end unloads its sink only once its claim is gone: a claim whose sink is
            // not there any more lost it to someone else.
            for (auto& [id, claim] : claims_) {
                const bool gone =
                    claim.tapSink != PA_INVALID_INDEX &&
                    std::none_of(sinks.begin(), sinks.end(), [&](const DeviceEntry& e) {
                        return e.device.id == claim.tapSink;
                    });
                if (gone && !claim.lost) {
                    claim.lost = true;
                    tapLost = true;
                }
            }
            if (tapLost) {
                // Its streams go home meanwhile, at the level, until a new tap takes them.
                applyClaims(context, nullptr, true, false, lostSent);
                guard();
            }
        }
    }
    sendMoves(context, lostSent);
    release(lostSent.others);
    auto sameDevice = [](const DeviceEntry& a, const DeviceEntry& b) {
        return a.device.id == b.device.id && a.device.uid == b.device.uid &&
               a.device.name == b.device.name && a.device.channels == b.device.channels &&
               a.device.transport == b.device.transport;
    };
    if (!std::equal(old.begin(), old.end(), entries.begin(), entries.end(), sameDevice)) {
        notify(Event{Change::devices, direction, {}});
    }
    for (const DeviceEntry& entry : entries) {
        const auto before = std::find_if(old.begin(), old.end(), [&](const DeviceEntry& e) {
            return e.device.uid == entry.device.uid;
        });
        if (before == old.end()) {
            continue;
        }
        if (before->device.volumes != entry.device.volumes ||
            before->device.mutes != entry.device.mutes) {
            notify(Event{Change::levels, direction, entry.device.uid});
        }
        if (before->device.sampleRate != entry.device.sampleRate) {
            notify(Event{Change::sampleRate, direction, entry.device.uid});
        }
    }
    if (direction == Direction::output) {
        publishDefaults(context);
    }
    if (tapLost) {
        notify(Event{Change::tapLost, Direction::output, {}});
    }
}

std::vector<AudioSystem::Process>
PulseAudioSystem::Core::processesOf(const std::vector<StreamEntry>& list) const {
    std::map<qint32, Process> byPID;
    for (const StreamEntry& stream : list) {
        if (stream.pid == ownPID_) {
            continue;
        }
        Process& process = byPID[stream.pid];
        process.pid = stream.pid;
        if (process.name.isEmpty()) {
            process.name = stream.name;
        }
        if (process.bundleID.isEmpty()) {
            process.bundleID = stream.bundleID;
        }
        if (process.program.isEmpty()) {
            process.program = stream.program;
        }
        process.isPlaying = process.isPlaying || !stream.corked;
        if (process.device.isEmpty()) {
            if (const std::optional<QByteArray> sink = sinkName(stream.sink);
                sink && !isTapSink(*sink)) {
                process.device = QString::fromUtf8(*sink);
            }
        }
    }
    std::vector<Process> result;
    for (auto& [pid, process] : byPID) {
        result.push_back(std::move(process));
    }
    return result;
}

void PulseAudioSystem::Core::streamsRead(pa_context* context, std::vector<StreamEntry> entries,
                                         quint64 readAfter) {
    std::vector<Process> before;
    std::vector<Process> after;
    Sent sent;
    std::vector<pa_operation*> suspensions;
    {
        std::lock_guard lock(mutex);
        // Read with the devices as they are now: a stream moved elsewhere is a change.
        before = processesOf(streams);
        streams = std::move(entries);
        after = processesOf(streams);
        pictureAfter_ = readAfter;
        // Streams that are gone need nothing back.
        const auto gone = [&](const auto& entry) {
            return std::none_of(streams.begin(), streams.end(),
                                [&](const StreamEntry& s) { return s.index == entry.first; });
        };
        std::erase_if(held_, gone);
        std::erase_if(pins_, gone);
        rememberNames();
        // On the loop's thread nobody can wait: what the claims want is only sent.
        applyClaims(context, nullptr, true, false, sent);
        restIdleClaims(context, suspensions);
        guard();
    }
    if (before != after) {
        notify(Event{Change::processes, Direction::output, {}});
    }
    sendMoves(context, sent);
    release(sent.others);
    release(suspensions);
}

void PulseAudioSystem::Core::lost() {
    // The server went away: nothing of it is known any more, and what its claims held went
    // with it. The reconnecting thread tries to reach it again.
    {
        std::lock_guard lock(mutex);
        sinks.clear();
        sources.clear();
        streams.clear();
        defaultSink.reset();
        defaultSource.reset();
        formerDefaultSink_.reset();
        claims_.clear();
        held_.clear();
        pins_.clear();
        keptModules_.clear();
        // What the server saved is put back on the next one; reads it did not answer never
        // will be.
        rememberReads_.clear();
        readingRemembered_.clear();
        std::erase_if(remembered_, [](const auto& r) { return !r.second.known; });
        guard();
    }
    {
        std::lock_guard lock(connectionMutex_);
        connected_ = false;
        lostFlag_ = true;
    }
    wake_.notify_all();
    for (const Direction direction : {Direction::output, Direction::input}) {
        notify(Event{Change::devices, direction, {}});
        notify(Event{Change::defaultDevice, direction, {}});
    }
    notify(Event{Change::processes, Direction::output, {}});
    notify(Event{Change::connection, Direction::output, {}});
}

std::vector<AudioSystem::Process> PulseAudioSystem::Core::processes() const {
    std::lock_guard lock(mutex);
    return processesOf(streams);
}

std::optional<PulseAudioSystem::Core::DeviceEntry>
PulseAudioSystem::Core::device(Direction direction, const QString& uid) const {
    std::lock_guard lock(mutex);
    const auto& list = direction == Direction::output ? sinks : sources;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const DeviceEntry& e) { return e.device.uid == uid; });
    return found != list.end() ? std::optional(*found) : std::nullopt;
}

std::optional<PulseAudioSystem::Core::DeviceEntry>
PulseAudioSystem::Core::deviceWithID(quint32 id) const {
    std::lock_guard lock(mutex);
    const auto found = std::find_if(sinks.begin(), sinks.end(),
                                    [&](const DeviceEntry& e) { return e.device.id == id; });
    return found != sinks.end() ? std::optional(*found) : std::nullopt;
}

void PulseAudioSystem::Core::notify(const Event& event) {
    if (!closed_) {
        observers.notify(event);
    }
}

} // namespace vellomira
