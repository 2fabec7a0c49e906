#include "Host/Linux/PulseAudioSystemCore.h"

#include "Host/AudioSystemError.h"
#include "Host/Linux/LinuxProcessTable.h"

#include <QList>
#include <pulse/error.h>

#include <algorithm>
#include <cmath>

namespace vellomira {

using namespace pulse_core;

namespace {

constexpr quint32 fourCC(const char (&code)[5]) {
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

// Leaves only what can stand inside the quoted property list of a module argument, so that no
// text of a request can end the quoting and add arguments of its own.
QByteArray quotable(const QString& text) {
    QByteArray result = text.toUtf8();
    result.replace('"', "").replace('\'', "").replace('\\', "");
    return result;
}

} // namespace

// The server's devices, the moves of streams between them, and the taps with their sinks.

class PulseAudioSystem::PulseTap final : public Tap {
public:
    PulseTap(std::shared_ptr<Core> core, quint64 generation, quint64 claim, quint32 module,
             std::unique_ptr<PulseTapStreams> streams)
        : core_(std::move(core)), generation_(generation), claim_(claim), module_(module),
          streams_(std::move(streams)) {}
    ~PulseTap() override { stop(); }

    TapPath path() const override { return streams_ ? TapPath::render : TapPath::streamControls; }

    void setGain(float gain) override { core_->setClaimGain(generation_, claim_, gain); }

    void stop() override {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
        const Core::Connected current = core_->current();
        // The streams go home before the sink's audio stops, so the application is not cut
        // off for a moment; for as long as the tap's buffers last it is heard twice instead.
        if (current.connection) {
            PulseConnection::Lock loopLock(*current.connection);
            core_->endClaim(*current.connection, generation_, claim_);
        }
        if (streams_) {
            streams_->stop();
        }
        if (current.connection && module_ != PA_INVALID_INDEX) {
            PulseConnection::Lock loopLock(*current.connection);
            core_->unloadModule(*current.connection, generation_, module_);
        }
    }

    bool isCaptureRefused() const override { return streams_ && streams_->isCaptureRefused(); }

private:
    const std::shared_ptr<Core> core_;
    const quint64 generation_;
    const quint64 claim_;
    const quint32 module_;
    const std::unique_ptr<PulseTapStreams> streams_;
    std::mutex mutex_;
    bool stopped_ = false;
};

std::optional<QByteArray> PulseAudioSystem::Core::sinkName(quint32 index) const {
    const auto found = std::find_if(sinks.begin(), sinks.end(),
                                    [&](const DeviceEntry& s) { return s.device.id == index; });
    return found != sinks.end() ? std::optional(found->device.uid.toUtf8()) : std::nullopt;
}

bool PulseAudioSystem::Core::isTapSink(const QByteArray& name) const {
    return std::any_of(sinks.begin(), sinks.end(), [&](const DeviceEntry& s) {
        return s.isAggregate && s.device.uid.toUtf8() == name;
    });
}

void PulseAudioSystem::Core::restIdleClaims(pa_context* context, std::vector<pa_operation*>& sent) {
    for (auto& [id, claim] : claims_) {
        if (!claim.render || claim.tapSink == PA_INVALID_INDEX || claim.lost) {
            continue;
        }
        // A paused application's tap would otherwise record and play silence without end: the
        // sink's clock, the recording and the playback all keep running for nothing.
        // Suspended, the sink stops, and with it every block and request of the tap's
        // streams. A stream of the tapped processes counts wherever it is: until the picture
        // shows it moved, it still shows on the device it came from.
        const bool idle = std::none_of(streams.begin(), streams.end(), [&](const StreamEntry& s) {
            return !s.corked && (s.sink == claim.tapSink || claim.pids.contains(s.pid));
        });
        if (idle == claim.suspended) {
            continue;
        }
        claim.suspended = idle;
        sent.push_back(pa_context_suspend_sink_by_index(context, claim.tapSink, idle ? 1 : 0,
                                                        nullptr, nullptr));
        if (claim.streams != nullptr) {
            claim.streams->setIdle(idle);
        }
    }
}

void PulseAudioSystem::Core::quietTaps(const Sent& sent, bool settled) {
    // With the connection locked, no claim ends meanwhile, and its streams stop only after.
    // A tap whose sink keeps another stream of the application plays on after what it held is
    // dropped.
    for (PulseTapStreams* tap : sent.silenced) {
        tap->silence(settled);
    }
    for (PulseTapStreams* tap : sent.resumed) {
        tap->resume();
    }
}

void PulseAudioSystem::Core::sendMoves(pa_context* context, const Sent& sent) {
    quietTaps(sent, false);
    for (const auto& [index, sink] : sent.moves) {
        release({pa_context_move_sink_input_by_name(context, index, sink.constData(), nullptr,
                                                    nullptr)});
    }
    sendChecks(context, sent);
}

void PulseAudioSystem::Core::sendChecks(pa_context* context, const Sent& sent) {
    for (const MoveCheck& check : sent.checks) {
        if (pa_operation* read = pa_context_get_sink_info_by_name(context, check.left.constData(),
                                                                  &Core::checkAnswered, this)) {
            checks_.push_back(check);
            pa_operation_unref(read);
        }
    }
}

void PulseAudioSystem::Core::checkAnswered(pa_context* context, const pa_sink_info* info, int eol,
                                           void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    if (eol == 0) {
        // The server moves the streams off a device whose port went away, though the device
        // stays.
        self->checkedPresent_ =
            info != nullptr &&
            (info->active_port == nullptr || info->active_port->available != PA_PORT_AVAILABLE_NO);
        return;
    }
    // An error answer: no device of that name any more.
    const bool present = eol > 0 && self->checkedPresent_;
    self->checkedPresent_ = false;
    if (self->checks_.empty()) {
        return;
    }
    const MoveCheck check = self->checks_.front();
    self->checks_.pop_front();
    if (!present) {
        // The server's move, off a device that went away: the claims' own rules follow it.
        return;
    }
    Sent takenBack;
    bool followedDefault = false;
    {
        std::lock_guard lock(self->mutex);
        // Still as it was found: its claim the newest, no newer move of ours sent, and on the
        // device it was found on.
        const Claim* newest = nullptr;
        quint64 newestID = 0;
        for (const auto& [id, claim] : self->claims_) {
            if (!claim.lost && claim.holds(check.pid, check.stream)) {
                newest = &claim;
                newestID = id;
            }
        }
        const auto held = self->held_.find(check.stream);
        const auto stream =
            std::find_if(self->streams.begin(), self->streams.end(),
                         [&](const StreamEntry& s) { return s.index == check.stream; });
        if (newest == nullptr || newestID != check.claim || held == self->held_.end() ||
            held->second.sentSink != check.left || stream == self->streams.end() ||
            self->sinkName(stream->sink) != check.now) {
            return;
        }
        Held& moved = held->second;
        followedDefault = self->formerDefaultSink_ && self->defaultSink &&
                          check.left == self->formerDefaultSink_->toUtf8() &&
                          check.now == self->defaultSink->toUtf8();
        if (followedDefault) {
            // From the old default output, still there, to the new one: the server's move of
            // every stream nobody put elsewhere (one the claim found on the device it chose was
            // never moved there, and counts as such), though the claim chose that device. Its
            // claim takes it back.
            moved.sentSink.reset();
            const std::set<qint32> pids{check.pid};
            self->applyClaims(context, &pids, true, false, takenBack);
        } else {
            // Someone else's choice of device: the claim leaves the stream there, and it is
            // where the stream goes back to when the last claim ends.
            moved.left = check.claim;
            moved.sentSink = check.now;
            moved.arrived = true;
            moved.sink = check.now;
            // Put on the default output, it follows the default from there, as the server does
            // with such a move.
            moved.followsDefault = self->defaultSink && check.now == self->defaultSink->toUtf8();
            moved.moved = false;
            // Where it stays now is their choice, not a pin of ours.
            self->pins_.erase(check.stream);
        }
        self->guard();
    }
    if (followedDefault) {
        self->sendMoves(context, takenBack);
        release(takenBack.others);
        return;
    }
    self->notify(
        Event{Change::processMoved, Direction::output, QString::fromUtf8(check.now), check.pid});
}

bool PulseAudioSystem::Core::waitForMoves(PulseConnection& connection, const Sent& sent) {
    quietTaps(sent, true);
    sendChecks(connection.context(), sent);
    std::vector<int> answers(sent.moves.size(), 0);
    std::vector<pa_operation*> moves;
    for (std::size_t i = 0; i < sent.moves.size(); ++i) {
        moves.push_back(pa_context_move_sink_input_by_name(
            connection.context(), sent.moves[i].first, sent.moves[i].second.constData(),
            [](pa_context*, int success, void* userdata) {
                *static_cast<int*>(userdata) = success;
            },
            &answers[i]));
    }
    bool moved = true;
    for (pa_operation* move : moves) {
        moved = connection.wait(move) && moved;
    }
    return moved && std::all_of(answers.begin(), answers.end(), [](int a) { return a != 0; });
}

void PulseAudioSystem::Core::unloadModule(PulseConnection& connection, quint64 generation,
                                          quint32 module) {
    {
        std::lock_guard lock(mutex);
        if (generation != claimGeneration_) {
            return;
        }
    }
    connection.wait(pa_context_unload_module(connection.context(), module, nullptr, nullptr));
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
    const Core::Connected current = core_->current();
    if (!current.connection || !core_->device(direction, uid)) {
        return;
    }
    const QByteArray name = uid.toUtf8();
    PulseConnection::Lock lock(*current.connection);
    pa_context* context = current.connection->context();
    release({direction == Direction::output
                 ? pa_context_set_default_sink(context, name, nullptr, nullptr)
                 : pa_context_set_default_source(context, name, nullptr, nullptr)});
}

void PulseAudioSystem::setVolume(Direction direction, const QString& uid, quint32 element,
                                 float volume) {
    const Core::Connected current = core_->current();
    const std::optional<Core::DeviceEntry> entry =
        current.connection ? core_->device(direction, uid) : std::nullopt;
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
    PulseConnection::Lock lock(*current.connection);
    pa_context* context = current.connection->context();
    release(
        {direction == Direction::output
             ? pa_context_set_sink_volume_by_name(context, name, &channels, nullptr, nullptr)
             : pa_context_set_source_volume_by_name(context, name, &channels, nullptr, nullptr)});
}

void PulseAudioSystem::setMuted(Direction direction, const QString& uid, quint32 element,
                                bool muted) {
    const Core::Connected current = core_->current();
    if (!current.connection || element != 0 || !core_->device(direction, uid)) {
        return;
    }
    const QByteArray name = uid.toUtf8();
    PulseConnection::Lock lock(*current.connection);
    pa_context* context = current.connection->context();
    release({direction == Direction::output
                 ? pa_context_set_sink_mute_by_name(context, name, muted, nullptr, nullptr)
                 : pa_context_set_source_mute_by_name(context, name, muted, nullptr, nullptr)});
}

void PulseAudioSystem::followDefaultOutput(const std::vector<qint32>& pids) {
    const Core::Connected current = core_->current();
    if (!current.connection || pids.empty()) {
        return;
    }
    PulseConnection::Lock lock(*current.connection);
    core_->sendToDefault(current.connection->context(), pids);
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
    const Core::Connected current = core_->current();
    const std::optional<Core::DeviceEntry> entry =
        current.connection ? core_->deviceWithID(id) : std::nullopt;
    // A running program's tap is no leftover, whoever asks: its application would play on
    // without the level that program gives it. Nor is one of a dead run's that this run took
    // over: its streams would be heard without their level until a tap of this run takes them.
    if (!entry || !entry->isAggregate || entry->module == PA_INVALID_INDEX ||
        isRunningOwner(entry->owner) || core_->isKeptModule(entry->module)) {
        return;
    }
    PulseConnection::Lock lock(*current.connection);
    release(
        {pa_context_unload_module(current.connection->context(), entry->module, nullptr, nullptr)});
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

QByteArray PulseAudioSystem::ownerOf(qint32 pid) {
    const std::optional<quint64> started = LinuxProcessTable::startTime(pid);
    return started ? QByteArray::number(pid) + ' ' + QByteArray::number(*started) : QByteArray();
}

bool PulseAudioSystem::isRunningOwner(const QByteArray& owner) {
    const QList<QByteArray> parts = owner.split(' ');
    bool ok = false;
    const qint32 pid = parts.size() == 2 ? parts[0].toInt(&ok) : 0;
    // A pid used again by a later process has another start time.
    return ok && !ownerOf(pid).isEmpty() && ownerOf(pid) == owner;
}

QByteArray PulseAudioSystem::tapSinkArguments(const TapRequest& request, const QByteArray& owner) {
    const auto rate =
        static_cast<quint32>(std::clamp(request.sampleRate, 1.0, double(PA_RATE_MAX)));
    return "sink_name=" + tapSinkName(request.aggregateUID) +
           " format=float32le channels=2 channel_map=front-left,front-right rate=" +
           QByteArray::number(rate) + " sink_properties='device.description=\"" +
           quotable(request.aggregateName) + "\" " + aggregateProperty + "=\"" +
           quotable(request.aggregateUID) + "\" " + ownerProperty + "=\"" +
           quotable(QString::fromLatin1(owner)) + "\"'";
}

AudioSystem::TapPath PulseAudioSystem::pathFor(const TapRequest& request, bool flatVolume) {
    // The server's own controls give a stream one volume, one mute and one device. An
    // equaliser, or several devices at once, need the sound itself; so does a boost on a
    // device with flat volumes, where a stream above the device's volume raises the device and
    // with it every other application on it.
    if (request.equalized || request.outputs.size() != 1) {
        return TapPath::render;
    }
    if (request.gain > 1 && flatVolume) {
        return TapPath::render;
    }
    return TapPath::streamControls;
}

AudioSystem::TapPath PulseAudioSystem::tapPath(const TapRequest& request) {
    const std::optional<Core::DeviceEntry> output =
        request.outputs.size() == 1 ? core_->device(Direction::output, request.outputs[0].uid)
                                    : std::nullopt;
    return pathFor(request, output && output->flatVolume);
}

std::unique_ptr<AudioSystem::Tap> PulseAudioSystem::openTap(const TapRequest& request,
                                                            Render render) {
    const Core::Connected current = core_->current();
    if (!current.connection) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no sound server");
    }
    if (request.pids.empty()) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no process");
    }
    if (request.outputs.empty()) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no output device");
    }
    for (const TapOutput& output : request.outputs) {
        if (!core_->device(Direction::output, output.uid) || output.channels < 1) {
            throw AudioSystemError(AudioSystemError::Kind::failed, "no such output device");
        }
    }
    PulseConnection& connection = *current.connection;

    if (tapPath(request) == TapPath::streamControls) {
        Core::Claim claim;
        claim.pids.insert(request.pids.begin(), request.pids.end());
        if (!request.followsDefault) {
            claim.sink = request.outputs[0].uid.toUtf8();
        }
        claim.gain = request.gain;
        PulseConnection::Lock lock(connection);
        const quint64 id = core_->beginClaim(connection, std::move(claim));
        return std::make_unique<PulseTap>(core_, current.generation, id, PA_INVALID_INDEX, nullptr);
    }

    const QByteArray sinkName = tapSinkName(request.aggregateUID);
    quint32 module = PA_INVALID_INDEX;
    quint32 sink = PA_INVALID_INDEX;
    QByteArray monitor;
    {
        PulseConnection::Lock lock(connection);
        const QByteArray arguments = tapSinkArguments(request, ownerOf(qint32(getpid())));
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
            core_->unloadModule(connection, current.generation, module);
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
        core_->unloadModule(connection, current.generation, module);
        throw;
    }
    quint64 claim = 0;
    {
        PulseConnection::Lock lock(connection);
        connection.wait(
            pa_context_suspend_sink_by_index(connection.context(), sink, 0, nullptr, nullptr));
        Core::Claim wanted;
        wanted.pids.insert(request.pids.begin(), request.pids.end());
        wanted.sink = sinkName;
        wanted.render = true;
        wanted.gain = request.gain;
        wanted.streams = streams.get();
        wanted.tapSink = sink;
        wanted.module = module;
        try {
            // The tap is not running until the processes' own device hears nothing of them.
            claim = core_->beginClaim(connection, std::move(wanted));
        } catch (...) {
            streams->stop();
            core_->unloadModule(connection, current.generation, module);
            throw;
        }
    }
    return std::make_unique<PulseTap>(core_, current.generation, claim, module, std::move(streams));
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

} // namespace vellomira
