#include "Host/Linux/PulseAudioSystem.h"

#include "Host/AudioObservers.h"
#include "Host/AudioSystemError.h"
#include "Host/Linux/LinuxProcessTable.h"
#include "Host/Linux/PulseConnection.h"
#include "Host/Linux/PulseTapStreams.h"

#include <gio/gdesktopappinfo.h>
#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

namespace vellomira {

namespace {

constexpr const char* aggregateProperty = "vellomira.aggregate";
constexpr const char* eventRoleEntry = "sink-input-by-media-role:event";
// Taps open off the main thread: a busy server may be slow to take a connection without harm.
constexpr double audioConnectTimeout = 10.0;

constexpr quint32 fourCC(const char (&code)[5]) {
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

QString property(const pa_proplist* properties, const char* key) {
    const char* value = properties != nullptr ? pa_proplist_gets(properties, key) : nullptr;
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

float volumeOf(const pa_cvolume& volume) {
    if (volume.channels == 0) {
        return 0.0f;
    }
    return std::clamp(float(pa_cvolume_max(&volume)) / float(PA_VOLUME_NORM), 0.0f, 1.0f);
}

bool isDesktopEntry(const QString& id) {
    if (id.isEmpty()) {
        return false;
    }
    const QByteArray file = (id + QStringLiteral(".desktop")).toUtf8();
    GDesktopAppInfo* info = g_desktop_app_info_new(file.constData());
    if (info == nullptr) {
        return false;
    }
    g_object_unref(info);
    return true;
}

// Leaves only what can stand inside the quoted property list of a module argument, so that no
// text of a request can end the quoting and add arguments of its own.
QByteArray quotable(const QString& text) {
    QByteArray result = text.toUtf8();
    result.replace('"', "").replace('\'', "").replace('\\', "");
    return result;
}

} // namespace

// Everything the host shares with its taps, which may outlive it: the connection, the picture
// of the server and the routes of the running taps.
class PulseAudioSystem::Core {
public:
    struct DeviceEntry {
        Device device;
        pa_cvolume volume{};
        quint32 module = PA_INVALID_INDEX;
        bool isAggregate = false;
    };

    struct StreamEntry {
        quint32 index = PA_INVALID_INDEX;
        quint32 sink = PA_INVALID_INDEX;
        qint32 pid = 0;
        QString name;
        QString bundleID;
        bool corked = false;
    };

    // The streams of a running tap: those of its processes are moved onto its sink, each with
    // the sink it came from. While nothing plays on the sink it is suspended.
    struct Route {
        std::set<qint32> pids;
        quint32 sink = PA_INVALID_INDEX;
        std::map<quint32, QByteArray> moved;
        bool suspended = false;
    };

    explicit Core(Scheduler& scheduler) : observers(scheduler) {}
    // The loop's thread goes first: its callbacks use everything else here, the connection
    // included, so it is stopped while `connection` still names it (resetting the pointer
    // clears it before the connection's own destructor stops the thread).
    ~Core() {
        if (connection) {
            connection->stop();
        }
        connection.reset();
    }

    bool connect(double timeout);
    void close() { closed_ = true; }
    // The connection the taps' streams share, opened by the first tap and closed when the last
    // one stops; null when the server does not answer. Never on the loop's thread.
    std::shared_ptr<PulseConnection> audioConnection();

    // Loop locked, off the loop's thread.
    quint64 beginRoute(const std::vector<qint32>& pids, quint32 sink);
    void endRoute(quint64 id);
    void unloadModule(quint32 module);

    std::vector<Process> processes() const;
    std::optional<DeviceEntry> device(Direction direction, const QString& uid) const;
    std::optional<DeviceEntry> deviceWithID(quint32 id) const;

    void notify(const Event& event);

    std::unique_ptr<PulseConnection> connection;
    mutable std::mutex mutex;
    std::vector<DeviceEntry> sinks;
    std::vector<DeviceEntry> sources;
    std::vector<StreamEntry> streams;
    std::optional<QString> defaultSink;
    std::optional<QString> defaultSource;
    AudioObservers observers;

private:
    static void subscribed(pa_context* context, pa_subscription_event_type_t type, quint32 index,
                           void* userdata);
    static void sinkListed(pa_context*, const pa_sink_info* info, int eol, void* userdata);
    static void sourceListed(pa_context*, const pa_source_info* info, int eol, void* userdata);
    static void streamListed(pa_context*, const pa_sink_input_info* info, int eol, void* userdata);
    static void serverRead(pa_context*, const pa_server_info* info, void* userdata);

    pa_operation* readSinks();
    pa_operation* readSources();
    pa_operation* readStreams();
    pa_operation* readServer();

    void devicesRead(Direction direction, std::vector<DeviceEntry> entries);
    void publishDefaults();
    void streamsRead(std::vector<StreamEntry> entries);
    // Sends the moves that bring the routes' new streams onto their sinks.
    std::vector<pa_operation*> followRoutes();
    // Suspends the sinks of routes on which no stream plays, and resumes those on which one
    // plays again.
    std::vector<pa_operation*> restIdleRoutes();
    void lost();

    template <typename Info>
    DeviceEntry entryOf(const Info& info) const;
    std::vector<Process> processesOf(const std::vector<StreamEntry>& list) const;

    std::atomic<bool> closed_{false};
    const qint32 ownPID_ = static_cast<qint32>(getpid());
    // Only on the loop's thread: the lists being read (the server answers list requests in
    // order, one whole list after the other) and the desktop entries already looked up.
    std::vector<DeviceEntry> readingSinks_;
    std::vector<DeviceEntry> readingSources_;
    std::vector<StreamEntry> readingStreams_;
    std::map<QString, bool> desktopEntries_;
    // The defaults as the server names them.
    std::optional<QString> serverDefaultSink_;
    std::optional<QString> serverDefaultSource_;
    std::mutex audioMutex_;
    std::weak_ptr<PulseConnection> audio_;
    // Loop locked.
    std::map<quint64, Route> routes_;
    quint64 nextRoute_ = 1;
};

class PulseAudioSystem::PulseTap final : public Tap {
public:
    PulseTap(std::shared_ptr<Core> core, quint64 route, quint32 module,
             std::unique_ptr<PulseTapStreams> streams)
        : core_(std::move(core)), route_(route), module_(module), streams_(std::move(streams)) {}
    ~PulseTap() override { stop(); }

    void stop() override {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
        // The streams go home before the sink's audio stops, so the application is not cut
        // off for a moment; for as long as the tap's buffers last it is heard twice instead.
        {
            PulseConnection::Lock loopLock(*core_->connection);
            core_->endRoute(route_);
        }
        streams_->stop();
        PulseConnection::Lock loopLock(*core_->connection);
        core_->unloadModule(module_);
    }

    bool isCaptureRefused() const override { return streams_->isCaptureRefused(); }

private:
    const std::shared_ptr<Core> core_;
    const quint64 route_;
    const quint32 module_;
    const std::unique_ptr<PulseTapStreams> streams_;
    std::mutex mutex_;
    bool stopped_ = false;
};

// Connection and picture.

bool PulseAudioSystem::Core::connect(double timeout) {
    connection = PulseConnection::open("Vellomira", "vellomira.audio", timeout);
    if (!connection) {
        return false;
    }
    connection->onLost([this] { lost(); });
    PulseConnection::Lock lock(*connection);
    pa_context* context = connection->context();
    pa_context_set_subscribe_callback(context, &Core::subscribed, this);
    // Subscribed before the first reads, so no change between them and the reads is missed.
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK_INPUT |
        PA_SUBSCRIPTION_MASK_SERVER);
    bool ready = connection->wait(pa_context_subscribe(context, mask, nullptr, nullptr));
    for (pa_operation* read : {readServer(), readSinks(), readSources(), readStreams()}) {
        ready = connection->wait(read) && ready;
    }
    if (!ready) {
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
    }
    return ready;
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
                                      PulseTapStreams::wakeInterval);
        audio_ = audio;
    }
    return audio;
}

void PulseAudioSystem::Core::subscribed(pa_context*, pa_subscription_event_type_t type, quint32,
                                        void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    pa_operation* read = nullptr;
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        read = self->readSinks();
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        read = self->readSources();
        break;
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        read = self->readStreams();
        break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        read = self->readServer();
        break;
    default:
        break;
    }
    if (read != nullptr) {
        pa_operation_unref(read);
    }
}

pa_operation* PulseAudioSystem::Core::readSinks() {
    return pa_context_get_sink_info_list(connection->context(), &Core::sinkListed, this);
}

pa_operation* PulseAudioSystem::Core::readSources() {
    return pa_context_get_source_info_list(connection->context(), &Core::sourceListed, this);
}

pa_operation* PulseAudioSystem::Core::readStreams() {
    return pa_context_get_sink_input_info_list(connection->context(), &Core::streamListed, this);
}

pa_operation* PulseAudioSystem::Core::readServer() {
    return pa_context_get_server_info(connection->context(), &Core::serverRead, this);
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
    return entry;
}

void PulseAudioSystem::Core::sinkListed(pa_context*, const pa_sink_info* info, int eol,
                                        void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    if (eol < 0) {
        self->readingSinks_.clear();
    } else if (eol > 0) {
        self->devicesRead(Direction::output, std::exchange(self->readingSinks_, {}));
    } else {
        self->readingSinks_.push_back(self->entryOf(*info));
    }
}

void PulseAudioSystem::Core::sourceListed(pa_context*, const pa_source_info* info, int eol,
                                          void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    if (eol < 0) {
        self->readingSources_.clear();
    } else if (eol > 0) {
        self->devicesRead(Direction::input, std::exchange(self->readingSources_, {}));
    } else if (info->monitor_of_sink == PA_INVALID_INDEX) {
        // A monitor is an output heard back, not a capture device.
        self->readingSources_.push_back(self->entryOf(*info));
    }
}

void PulseAudioSystem::Core::streamListed(pa_context*, const pa_sink_input_info* info, int eol,
                                          void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    if (eol < 0) {
        self->readingStreams_.clear();
        return;
    }
    if (eol > 0) {
        self->streamsRead(std::exchange(self->readingStreams_, {}));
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
    entry.bundleID = PulseAudioSystem::bundleID(info->proplist, [self](const QString& id) {
        const auto known = self->desktopEntries_.find(id);
        if (known != self->desktopEntries_.end()) {
            return known->second;
        }
        return self->desktopEntries_[id] = isDesktopEntry(id);
    });
    entry.corked = info->corked != 0;
    self->readingStreams_.push_back(std::move(entry));
}

void PulseAudioSystem::Core::serverRead(pa_context*, const pa_server_info* info, void* userdata) {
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
    self->publishDefaults();
}

void PulseAudioSystem::Core::publishDefaults() {
    std::optional<QString> sink = serverDefaultSink_;
    bool redirect = false;
    bool sinkChanged = false;
    bool sourceChanged = false;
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
        sinkChanged = std::exchange(defaultSink, sink) != sink;
        sourceChanged = std::exchange(defaultSource, serverDefaultSource_) != serverDefaultSource_;
    }
    if (redirect) {
        const QByteArray name = sink->toUtf8();
        if (pa_operation* write = pa_context_set_default_sink(connection->context(),
                                                              name.constData(), nullptr, nullptr)) {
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

void PulseAudioSystem::Core::devicesRead(Direction direction, std::vector<DeviceEntry> entries) {
    std::vector<DeviceEntry> old;
    {
        std::lock_guard lock(mutex);
        auto& list = direction == Direction::output ? sinks : sources;
        old = std::exchange(list, entries);
    }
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
        publishDefaults();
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
        process.isPlaying = process.isPlaying || !stream.corked;
    }
    std::vector<Process> result;
    for (auto& [pid, process] : byPID) {
        result.push_back(std::move(process));
    }
    return result;
}

void PulseAudioSystem::Core::streamsRead(std::vector<StreamEntry> entries) {
    const std::vector<Process> after = processesOf(entries);
    std::vector<StreamEntry> old;
    {
        std::lock_guard lock(mutex);
        old = std::exchange(streams, std::move(entries));
    }
    if (processesOf(old) != after) {
        notify(Event{Change::processes, Direction::output, {}});
    }
    // On the loop's thread nobody can wait: the moves are only sent.
    for (pa_operation* move : followRoutes()) {
        pa_operation_unref(move);
    }
    for (pa_operation* suspension : restIdleRoutes()) {
        pa_operation_unref(suspension);
    }
}

std::vector<pa_operation*> PulseAudioSystem::Core::restIdleRoutes() {
    std::vector<pa_operation*> suspensions;
    std::lock_guard lock(mutex);
    for (auto& [id, route] : routes_) {
        // A paused application's tap would otherwise record and play silence without end: the
        // sink's clock, the recording and the playback all keep running for nothing. Suspended,
        // the sink stops, and with it every block and request of the tap's streams.
        // A stream of the tapped processes counts wherever it is: until the picture shows it
        // moved, it still shows on the device it came from.
        const bool idle = std::none_of(streams.begin(), streams.end(), [&](const StreamEntry& s) {
            return !s.corked && (s.sink == route.sink || route.pids.contains(s.pid));
        });
        if (idle == route.suspended) {
            continue;
        }
        route.suspended = idle;
        if (pa_operation* suspension = pa_context_suspend_sink_by_index(
                connection->context(), route.sink, idle ? 1 : 0, nullptr, nullptr)) {
            suspensions.push_back(suspension);
        }
    }
    return suspensions;
}

std::vector<pa_operation*> PulseAudioSystem::Core::followRoutes() {
    std::vector<pa_operation*> moves;
    std::lock_guard lock(mutex);
    for (auto& [id, route] : routes_) {
        std::erase_if(route.moved, [&](const auto& moved) {
            return std::none_of(streams.begin(), streams.end(),
                                [&](const StreamEntry& s) { return s.index == moved.first; });
        });
        for (const StreamEntry& stream : streams) {
            if (!route.pids.contains(stream.pid) || route.moved.contains(stream.index) ||
                stream.sink == route.sink) {
                continue;
            }
            const auto from = std::find_if(sinks.begin(), sinks.end(), [&](const DeviceEntry& s) {
                return s.device.id == stream.sink;
            });
            route.moved[stream.index] = from != sinks.end() ? from->device.uid.toUtf8() : "";
            if (pa_operation* move = pa_context_move_sink_input_by_index(
                    connection->context(), stream.index, route.sink, nullptr, nullptr)) {
                moves.push_back(move);
            }
        }
    }
    return moves;
}

void PulseAudioSystem::Core::lost() {
    // The server went away: nothing of it is known any more. A server that comes back is not
    // joined again; the program's next start finds it.
    {
        std::lock_guard lock(mutex);
        sinks.clear();
        sources.clear();
        streams.clear();
        defaultSink.reset();
        defaultSource.reset();
    }
    for (const Direction direction : {Direction::output, Direction::input}) {
        notify(Event{Change::devices, direction, {}});
        notify(Event{Change::defaultDevice, direction, {}});
    }
    notify(Event{Change::processes, Direction::output, {}});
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

// Routes of taps.

quint64 PulseAudioSystem::Core::beginRoute(const std::vector<qint32>& pids, quint32 sink) {
    const quint64 id = nextRoute_++;
    Route& route = routes_[id];
    route.pids.insert(pids.begin(), pids.end());
    route.sink = sink;
    // The tap is not running until the processes' own device hears nothing of them.
    for (pa_operation* move : followRoutes()) {
        connection->wait(move);
    }
    return id;
}

void PulseAudioSystem::Core::endRoute(quint64 id) {
    const auto found = routes_.find(id);
    if (found == routes_.end()) {
        return;
    }
    const Route route = std::move(found->second);
    routes_.erase(found);
    std::vector<pa_operation*> moves;
    {
        std::lock_guard lock(mutex);
        for (const auto& [index, origin] : route.moved) {
            const auto stream =
                std::find_if(streams.begin(), streams.end(),
                             [&](const StreamEntry& s) { return s.index == index; });
            const bool originExists = std::any_of(sinks.begin(), sinks.end(), [&](const auto& s) {
                return s.device.uid.toUtf8() == origin;
            });
            // A stream someone moved elsewhere stays there; one whose device is gone is moved
            // by the server when the sink goes.
            if (stream == streams.end() || stream->sink != route.sink || !originExists) {
                continue;
            }
            moves.push_back(pa_context_move_sink_input_by_name(
                connection->context(), index, origin.constData(), nullptr, nullptr));
        }
    }
    for (pa_operation* move : moves) {
        connection->wait(move);
    }
}

void PulseAudioSystem::Core::unloadModule(quint32 module) {
    connection->wait(pa_context_unload_module(connection->context(), module, nullptr, nullptr));
}

// The host.

PulseAudioSystem::PulseAudioSystem(Scheduler& scheduler, double connectTimeout)
    : core_(std::make_shared<Core>(scheduler)) {
    if (!core_->connect(connectTimeout)) {
        core_->connection.reset();
    }
}

PulseAudioSystem::~PulseAudioSystem() {
    core_->close();
}

bool PulseAudioSystem::isAvailable() const {
    return core_->connection != nullptr;
}

std::vector<AudioSystem::Process> PulseAudioSystem::processes() {
    return core_->processes();
}

std::optional<AudioSystem::ProcessInfo> PulseAudioSystem::processInfo(qint32 pid) {
    return LinuxProcessTable::info(pid);
}

std::vector<AudioSystem::Device> PulseAudioSystem::devices(Direction direction) {
    std::lock_guard lock(core_->mutex);
    std::vector<Device> result;
    for (const Core::DeviceEntry& entry :
         direction == Direction::output ? core_->sinks : core_->sources) {
        result.push_back(entry.device);
    }
    return result;
}

std::optional<QString> PulseAudioSystem::defaultDevice(Direction direction) {
    std::lock_guard lock(core_->mutex);
    return direction == Direction::output ? core_->defaultSink : core_->defaultSource;
}

void PulseAudioSystem::setDefaultDevice(Direction direction, const QString& uid) {
    if (!isAvailable() || !core_->device(direction, uid)) {
        return;
    }
    const QByteArray name = uid.toUtf8();
    PulseConnection::Lock lock(*core_->connection);
    pa_context* context = core_->connection->context();
    pa_operation* write = direction == Direction::output
                              ? pa_context_set_default_sink(context, name, nullptr, nullptr)
                              : pa_context_set_default_source(context, name, nullptr, nullptr);
    if (write != nullptr) {
        pa_operation_unref(write);
    }
}

void PulseAudioSystem::setVolume(Direction direction, const QString& uid, quint32 element,
                                 float volume) {
    const std::optional<Core::DeviceEntry> entry =
        isAvailable() ? core_->device(direction, uid) : std::nullopt;
    if (!entry || element != 0) {
        return;
    }
    const float clamped = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    const auto level = static_cast<pa_volume_t>(std::lround(clamped * float(PA_VOLUME_NORM)));
    // The channels keep their balance: the loudest one gets the level.
    pa_cvolume channels = entry->volume;
    if (channels.channels == 0) {
        pa_cvolume_set(&channels, static_cast<unsigned>(entry->device.channels.value_or(2)), level);
    } else {
        pa_cvolume_scale(&channels, level);
    }
    const QByteArray name = uid.toUtf8();
    PulseConnection::Lock lock(*core_->connection);
    pa_context* context = core_->connection->context();
    pa_operation* write =
        direction == Direction::output
            ? pa_context_set_sink_volume_by_name(context, name, &channels, nullptr, nullptr)
            : pa_context_set_source_volume_by_name(context, name, &channels, nullptr, nullptr);
    if (write != nullptr) {
        pa_operation_unref(write);
    }
}

void PulseAudioSystem::setMuted(Direction direction, const QString& uid, quint32 element,
                                bool muted) {
    if (!isAvailable() || element != 0 || !core_->device(direction, uid)) {
        return;
    }
    const QByteArray name = uid.toUtf8();
    PulseConnection::Lock lock(*core_->connection);
    pa_context* context = core_->connection->context();
    pa_operation* write =
        direction == Direction::output
            ? pa_context_set_sink_mute_by_name(context, name, muted, nullptr, nullptr)
            : pa_context_set_source_mute_by_name(context, name, muted, nullptr, nullptr);
    if (write != nullptr) {
        pa_operation_unref(write);
    }
}

bool PulseAudioSystem::setSampleRate(const QString&, double) {
    // A Pulse server picks device rates itself; no client can set one.
    return false;
}

std::vector<AudioSystem::AggregateDevice> PulseAudioSystem::aggregateDevices() {
    std::lock_guard lock(core_->mutex);
    std::vector<AggregateDevice> result;
    for (const Core::DeviceEntry& entry : core_->sinks) {
        if (entry.isAggregate) {
            result.push_back(AggregateDevice{entry.device.id, entry.device.name});
        }
    }
    return result;
}

void PulseAudioSystem::destroyAggregateDevice(quint32 id) {
    const std::optional<Core::DeviceEntry> entry =
        isAvailable() ? core_->deviceWithID(id) : std::nullopt;
    if (!entry || !entry->isAggregate || entry->module == PA_INVALID_INDEX) {
        return;
    }
    PulseConnection::Lock lock(*core_->connection);
    if (pa_operation* unload = pa_context_unload_module(core_->connection->context(), entry->module,
                                                        nullptr, nullptr)) {
        pa_operation_unref(unload);
    }
}

QByteArray PulseAudioSystem::tapSinkName(const QString& aggregateUID) {
    QByteArray name = "vellomira-tap-" + aggregateUID.toUtf8();
    for (char& c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!allowed) {
            c = '_';
        }
    }
    return name;
}

QByteArray PulseAudioSystem::tapSinkArguments(const TapRequest& request) {
    const auto rate =
        static_cast<quint32>(std::clamp(request.sampleRate, 1.0, double(PA_RATE_MAX)));
    return "sink_name=" + tapSinkName(request.aggregateUID) +
           " format=float32le channels=2 channel_map=front-left,front-right rate=" +
           QByteArray::number(rate) + " sink_properties='device.description=\"" +
           quotable(request.aggregateName) + "\" " + aggregateProperty + "=\"" +
           quotable(request.aggregateUID) + "\"'";
}

std::unique_ptr<AudioSystem::Tap> PulseAudioSystem::openTap(const TapRequest& request,
                                                            Render render) {
    if (!isAvailable()) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no sound server");
    }
    {
        std::lock_guard lock(core_->mutex);
        const bool anyKnown =
            std::any_of(request.pids.begin(), request.pids.end(), [&](qint32 pid) {
                return std::any_of(core_->streams.begin(), core_->streams.end(),
                                   [&](const Core::StreamEntry& s) { return s.pid == pid; });
            });
        if (!anyKnown) {
            throw AudioSystemError(AudioSystemError::Kind::failed, "no such process");
        }
    }
    if (request.outputs.empty()) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no output device");
    }
    for (const TapOutput& output : request.outputs) {
        if (!core_->device(Direction::output, output.uid) || output.channels < 1) {
            throw AudioSystemError(AudioSystemError::Kind::failed, "no such output device");
        }
    }

    PulseConnection& connection = *core_->connection;
    const QByteArray sinkName = tapSinkName(request.aggregateUID);
    quint32 module = PA_INVALID_INDEX;
    quint32 sink = PA_INVALID_INDEX;
    QByteArray monitor;
    {
        PulseConnection::Lock lock(connection);
        const QByteArray arguments = tapSinkArguments(request);
        pa_operation* load = pa_context_load_module(
            connection.context(), "module-null-sink", arguments.constData(),
            [](pa_context*, quint32 index, void* userdata) {
                *static_cast<quint32*>(userdata) = index;
            },
            &module);
        if (!connection.wait(load) || module == PA_INVALID_INDEX) {
            const int error = connection.lastError();
            throw AudioSystemError(error == PA_ERR_ACCESS ? AudioSystemError::Kind::permissionDenied
                                                          : AudioSystemError::Kind::failed,
                                   std::string("tap sink: ") + pa_strerror(error));
        }
        struct Found {
            quint32 sink = PA_INVALID_INDEX;
            QByteArray monitor;
        } found;
        connection.wait(pa_context_get_sink_info_by_name(
            connection.context(), sinkName.constData(),
            [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                if (eol == 0 && info != nullptr) {
                    auto* f = static_cast<Found*>(userdata);
                    f->sink = info->index;
                    f->monitor =
                        info->monitor_source_name != nullptr ? info->monitor_source_name : "";
                }
            },
            &found));
        sink = found.sink;
        monitor = found.monitor;
        if (sink == PA_INVALID_INDEX || monitor.isEmpty()) {
            core_->unloadModule(module);
            throw AudioSystemError(AudioSystemError::Kind::failed, "tap sink vanished");
        }
        // A new null sink renders two seconds ahead at once, before anyone asks for less, and
        // the tap would then hear nothing for those two seconds. Suspended until the recording
        // has asked for its short latency, it starts rendering from that moment instead.
        connection.wait(
            pa_context_suspend_sink_by_index(connection.context(), sink, 1, nullptr, nullptr));
    }

    std::unique_ptr<PulseTapStreams> streams;
    try {
        streams = std::make_unique<PulseTapStreams>(core_->audioConnection(), monitor,
                                                    request.outputs, request.sampleRate,
                                                    request.tapName, std::move(render));
    } catch (...) {
        PulseConnection::Lock lock(connection);
        core_->unloadModule(module);
        throw;
    }
    quint64 route = 0;
    {
        PulseConnection::Lock lock(connection);
        connection.wait(
            pa_context_suspend_sink_by_index(connection.context(), sink, 0, nullptr, nullptr));
        route = core_->beginRoute(request.pids, sink);
    }
    return std::make_unique<PulseTap>(core_, route, module, std::move(streams));
}

std::unique_ptr<AudioSystem::Observation> PulseAudioSystem::observe(std::vector<Change> wanted,
                                                                    Observer observer) {
    return core_->observers.observe(std::move(wanted), std::move(observer));
}

namespace {

struct EventRole {
    bool found = false;
    pa_channel_map map{};
    pa_cvolume volume{};
    QByteArray device;
    bool hasDevice = false;
    bool mute = false;
};

void eventRoleRead(pa_context*, const pa_ext_stream_restore_info* info, int eol, void* userdata) {
    auto* role = static_cast<EventRole*>(userdata);
    if (eol != 0 || info == nullptr || std::strcmp(info->name, eventRoleEntry) != 0) {
        return;
    }
    role->found = true;
    role->map = info->channel_map;
    role->volume = info->volume;
    role->hasDevice = info->device != nullptr;
    role->device = info->device != nullptr ? info->device : "";
    role->mute = info->mute != 0;
}

} // namespace

std::optional<int> PulseAudioSystem::alertVolume() {
    if (!isAvailable()) {
        return std::nullopt;
    }
    EventRole role;
    PulseConnection::Lock lock(*core_->connection);
    if (!core_->connection->wait(
            pa_ext_stream_restore_read(core_->connection->context(), &eventRoleRead, &role))) {
        return std::nullopt;
    }
    // With no entry, or one that keeps no volume, event sounds play at the full level.
    if (!role.found || role.volume.channels == 0) {
        return 100;
    }
    return static_cast<int>(
        std::lround(100.0 * double(pa_cvolume_max(&role.volume)) / double(PA_VOLUME_NORM)));
}

void PulseAudioSystem::setAlertVolume(int percent) {
    if (!isAvailable()) {
        return;
    }
    const auto level = static_cast<pa_volume_t>(
        std::lround(std::clamp(percent, 0, 100) / 100.0 * double(PA_VOLUME_NORM)));
    EventRole role;
    PulseConnection::Lock lock(*core_->connection);
    pa_context* context = core_->connection->context();
    if (!core_->connection->wait(pa_ext_stream_restore_read(context, &eventRoleRead, &role))) {
        return;
    }
    if (!role.found || role.volume.channels == 0 || !pa_channel_map_valid(&role.map)) {
        pa_channel_map_init_mono(&role.map);
    }
    pa_ext_stream_restore_info entry{};
    entry.name = eventRoleEntry;
    entry.channel_map = role.map;
    pa_cvolume_set(&entry.volume, role.map.channels, level);
    entry.device = role.hasDevice ? role.device.constData() : nullptr;
    entry.mute = role.mute;
    core_->connection->wait(
        pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &entry, 1, 1, nullptr, nullptr));
}

// Properties.

std::optional<quint32> PulseAudioSystem::transport(const pa_proplist* properties,
                                                   const char* activePort) {
    if (pa_proplist_contains(properties, aggregateProperty) == 1) {
        return fourCC("grup");
    }
    const QString bus = property(properties, PA_PROP_DEVICE_BUS);
    const QString api = property(properties, PA_PROP_DEVICE_API);
    const QString port = QString::fromUtf8(activePort != nullptr ? activePort : "");
    const QString profile = property(properties, PA_PROP_DEVICE_PROFILE_NAME);
    if (bus == QLatin1String("bluetooth") || api == QLatin1String("bluez")) {
        return fourCC("blue");
    }
    if (bus == QLatin1String("usb")) {
        return fourCC("usb ");
    }
    if (bus == QLatin1String("firewire")) {
        return fourCC("1394");
    }
    if (bus == QLatin1String("thunderbolt")) {
        return fourCC("thun");
    }
    // ALSA names HDMI and DisplayPort outputs alike ("hdmi-output-0", "output:hdmi-stereo").
    if (port.contains(QLatin1String("hdmi")) || profile.contains(QLatin1String("hdmi"))) {
        return fourCC("hdmi");
    }
    if (bus == QLatin1String("pci") || bus == QLatin1String("isa") ||
        bus == QLatin1String("platform")) {
        return fourCC("bltn");
    }
    // Null sinks, filters, loopbacks, combined and network sinks belong to no hardware.
    if (property(properties, PA_PROP_DEVICE_CLASS) == QLatin1String("abstract") ||
        (bus.isEmpty() && api.isEmpty())) {
        return fourCC("virt");
    }
    return std::nullopt;
}

QString PulseAudioSystem::bundleID(const pa_proplist* properties,
                                   const std::function<bool(const QString&)>& isDesktopEntry) {
    for (const char* key : {PA_PROP_APPLICATION_ID, "pipewire.access.portal.app_id"}) {
        const QString id = property(properties, key);
        if (!id.isEmpty()) {
            return id;
        }
    }
    const QString binary = property(properties, PA_PROP_APPLICATION_PROCESS_BINARY);
    return !binary.isEmpty() && isDesktopEntry(binary) ? binary : QString();
}

} // namespace vellomira
