#include "Host/Linux/PulseAudioSystem.h"

#include "Host/AudioObservers.h"
#include "Host/AudioSystemError.h"
#include "Host/Linux/LinuxProcessTable.h"
#include "Host/Linux/PulseConnection.h"
#include "Host/Linux/PulseGuard.h"
#include "Host/Linux/PulseTapStreams.h"
#include "Host/Linux/PulseUndoFile.h"

#include <QList>
#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace vellomira {

namespace {

constexpr const char* aggregateProperty = "vellomira.aggregate";
// The program that made a tap's sink: its process id and start time ("PID START").
constexpr const char* ownerProperty = "vellomira.owner";
constexpr const char* eventRoleEntry = "sink-input-by-media-role:event";
// Taps open off the main thread: a busy server may be slow to take a connection without harm.
constexpr double audioConnectTimeout = 10.0;
// A lost server is asked again after these many seconds, doubling up to the longest: a server
// that restarts is back within a moment, one that is gone for good is not asked in a hurry.
constexpr double firstRetry = 0.25;
constexpr double longestRetry = 5.0;
constexpr double reconnectTimeout = 2.0;
// How long a start waits for the guard program to put back what an earlier run left: it
// connects and undoes within a moment; a server that does not answer gets no longer than this.
constexpr auto keptPatience = std::chrono::seconds(8);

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

// Leaves only what can stand inside the quoted property list of a module argument, so that no
// text of a request can end the quoting and add arguments of its own.
QByteArray quotable(const QString& text) {
    QByteArray result = text.toUtf8();
    result.replace('"', "").replace('\'', "").replace('\\', "");
    return result;
}

// How far a volume the server shows may be from one sent and still be it: the server keeps
// volumes as it got them, but recomputes them on devices with flat volumes. Half a percent of
// the scale, below any step a mixer makes.
constexpr pa_volume_t volumeTolerance = PA_VOLUME_NORM / 200;

bool sameVolume(const pa_cvolume& a, const pa_cvolume& b) {
    if (a.channels != b.channels) {
        return false;
    }
    for (unsigned i = 0; i < a.channels; ++i) {
        const pa_volume_t low = std::min(a.values[i], b.values[i]);
        const pa_volume_t high = std::max(a.values[i], b.values[i]);
        if (high - low > volumeTolerance) {
            return false;
        }
    }
    return true;
}

void release(const std::vector<pa_operation*>& operations) {
    for (pa_operation* operation : operations) {
        if (operation != nullptr) {
            pa_operation_unref(operation);
        }
    }
}

} // namespace

// Everything the host shares with its taps, which may outlive it: the connection, the picture
// of the server and the claims of the running taps on the applications' streams.
//
// Locks: a connection's own lock (held by its callbacks, taken with PulseConnection::Lock by
// every other thread) comes before `mutex`, which guards the picture and the claims and is held
// only for moments: nobody waits for the server while holding it.
class PulseAudioSystem::Core {
public:
    struct DeviceEntry {
        Device device;
        pa_cvolume volume{};
        quint32 module = PA_INVALID_INDEX;
        bool isAggregate = false;
        // A tap's sink: the program that made it (ownerProperty); empty when it does not say.
        QByteArray owner;
        // The device's volume follows its loudest stream, and the streams' volumes are relative
        // to it: a stream cannot be made louder than the device without raising the device.
        bool flatVolume = false;
    };

    struct StreamEntry {
        quint32 index = PA_INVALID_INDEX;
        quint32 sink = PA_INVALID_INDEX;
        qint32 pid = 0;
        QString name;
        QString bundleID;
        QString program;
        bool corked = false;
        pa_cvolume volume{};
        pa_channel_map map{};
        bool volumeWritable = false;
        bool mute = false;
        // The name of what the server saves of it for the application's next streams.
        QByteArray restoreKey;
    };

    // What the server had saved under one name before a claim first changed a stream saved
    // under it, and the claims that have changed such streams since.
    struct Remembered {
        // The server has answered; until then there is nothing to put back.
        bool known = false;
        // There was an entry; else the name is removed again.
        bool existed = false;
        pa_channel_map map{};
        pa_cvolume volume{};
        std::optional<QByteArray> device;
        bool mute = false;
        std::set<quint64> claims;
        // A stream's own volume and mute set outside the mixer while held: what the server
        // would have saved without the mixer, put back instead of `volume` and `mute`.
        std::optional<std::pair<pa_channel_map, pa_cvolume>> own;
        std::optional<bool> ownMute;
        // Let go of before the server answered: put back as soon as it does.
        bool released = false;
        // The read that answers for it.
        quint64 askedIn = 0;
    };

    // What one tap wants of the streams of its processes. The newest claim on a stream decides
    // where it plays and at which volume; when it ends the one before takes over, and when the
    // last one ends the stream gets back what it had.
    struct Claim {
        std::set<qint32> pids;
        // Where the streams play; empty: where the server plays them.
        QByteArray sink;
        // A render function sets the level: the streams carry only their share of the gain.
        bool render = false;
        // The level's gain, from the start; streamGain() tells what of it the streams carry.
        float gain = 1;
        // A render claim's sink and the module that made it.
        quint32 tapSink = PA_INVALID_INDEX;
        quint32 module = PA_INVALID_INDEX;
        bool suspended = false;
        // A render claim's audio side; it stops only once the claim has ended.
        PulseTapStreams* streams = nullptr;
        // Its sink was removed by someone else: it wants nothing of the streams any more.
        bool lost = false;
    };

    // The volume last sent for a stream saved under one name, which the server saved too and
    // gives the application's next streams, and the stream's own volume it was made of.
    struct Scaled {
        pa_cvolume volume{};
        pa_cvolume own{};
    };

    // What a claimed stream had before the first claim, to give it back.
    struct Held {
        QByteArray sink;
        // Its own volume, on which a claim's gain acts: what it had before the first claim, or
        // what the application or the user set on it since (less the factor it carried then),
        // which is given back at the end.
        pa_cvolume volume{};
        // Its own mute: what it had, or what was set on it elsewhere since.
        bool mute = false;
        // A volume set on it elsewhere, and the factor it carried then: the stream keeps it
        // until it is to carry another factor.
        std::optional<pa_cvolume> kept;
        float keptFactor = 1;
        // It appeared while claimed: its mute may be what the server remembered of the claim,
        // so it gets none back.
        bool bornHeld = false;
        // Some claim moved it away from `sink`.
        bool moved = false;
        // The server showed it on `sentSink`, the device the newest claim gave it: from then
        // on only someone else moves it elsewhere (a move the server refused never arrives).
        bool arrived = false;
        // The device elsewhere on which it was last found, once found there, so that whose move
        // it was is asked once.
        std::optional<QByteArray> judged;
        // The claim someone else moved it away from: until a newer claim takes it, it stays
        // where they put it.
        std::optional<quint64> left;
        // The volumes sent for it that the picture may still show, oldest first, the last one
        // last sent. The picture of the streams may be a moment behind what was sent, so a
        // change is judged against what was sent before the picture was read
        // (isSetElsewhere()), not against the picture.
        std::vector<SentVolume> sentVolumes;
        std::optional<bool> sentMute;
        // The number of the change that sent `sentMute`: a picture read before it cannot show it.
        quint64 sentMuteNumber = 0;
        std::optional<QByteArray> sentSink;
    };

    struct Connected {
        std::shared_ptr<PulseConnection> connection;
        quint64 generation = 0;
    };

    Core(Scheduler& scheduler, QString guardProgram, QString keptAt)
        : observers(scheduler), guardProgram_(guardProgram), keptAt_(keptAt),
          guard_(std::move(guardProgram), std::move(keptAt), ownerOf(qint32(getpid()))) {}
    ~Core();

    // The first connection; false when no server answered. A host that made it keeps trying
    // again whenever the server goes away.
    bool start(double timeout);
    // Once connected, before any claim: puts back what the guard's kept file holds, left by an
    // earlier run killed together with its guard, then removes the file.
    void undoKept();
    void close() { closed_ = true; }
    Connected current() const;
    bool isConnected() const;
    // The connection the taps' streams share, opened by the first tap and closed when the last
    // one stops; null when the server does not answer. Never on a loop's thread.
    std::shared_ptr<PulseConnection> audioConnection();

    // With `connection` locked, off its thread. Throws AudioSystemError (failed) when a stream
    // could not be moved; the claim is then gone again.
    quint64 beginClaim(PulseConnection& connection, Claim claim);
    void endClaim(PulseConnection& connection, quint64 generation, quint64 id);
    // Main thread; sends and does not wait.
    void setClaimGain(quint64 generation, quint64 id, float gain);
    void unloadModule(PulseConnection& connection, quint64 generation, quint32 module);

    std::vector<Process> processes() const;
    std::optional<DeviceEntry> device(Direction direction, const QString& uid) const;
    std::optional<DeviceEntry> deviceWithID(quint32 id) const;

    void notify(const Event& event);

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
    static void sinkListed(pa_context* context, const pa_sink_info* info, int eol, void* userdata);
    static void sourceListed(pa_context*, const pa_source_info* info, int eol, void* userdata);
    static void streamListed(pa_context* context, const pa_sink_input_info* info, int eol,
                             void* userdata);
    static void serverRead(pa_context* context, const pa_server_info* info, void* userdata);

    pa_operation* readSinks(pa_context* context);
    pa_operation* readSources(pa_context* context);
    pa_operation* readStreams(pa_context* context);
    pa_operation* readServer(pa_context* context);

    // With the connection locked, off its thread: subscribes and reads the whole picture.
    bool connect(double timeout);
    void reconnect();
    void devicesRead(pa_context* context, Direction direction, std::vector<DeviceEntry> entries);
    void publishDefaults(pa_context* context);
    // `readAfter`: the volumes sent before the read was asked for.
    void streamsRead(pa_context* context, std::vector<StreamEntry> entries, quint64 readAfter);
    void lost();

    // A claimed stream found on another device than the one its claim gave it, after it had
    // arrived there: someone else moved it, or the server did because that device went away
    // (unloaded, or its port unplugged). The server, asked about that device after the move,
    // tells which.
    struct MoveCheck {
        quint32 stream = PA_INVALID_INDEX;
        qint32 pid = 0;
        quint64 claim = 0;
        QByteArray left;
        QByteArray now;
    };
    // With `mutex` held. Gives every claimed stream (or the streams of `pids`) what its
    // claims want: volumes and mutes are sent, the moves (stream, sink) are left to the
    // caller, who may wait for their answers, and so are the checks of moves found.
    struct Sent {
        std::vector<std::pair<quint32, QByteArray>> moves;
        std::vector<pa_operation*> others;
        std::vector<MoveCheck> checks;
        // Taps whose stream left their sink: what they still hold of it is dropped.
        std::set<PulseTapStreams*> flushes;
    };
    // Sends the moves without waiting.
    void sendMoves(pa_context* context, const Sent& sent);
    // Sends the moves and waits for the server's answers; false when it refused one.
    bool waitForMoves(PulseConnection& connection, const Sent& sent);
    // With the connection locked: asks about the devices the checks' streams left.
    void sendChecks(pa_context* context, const Sent& sent);
    static void checkAnswered(pa_context* context, const pa_sink_info* info, int eol,
                              void* userdata);
    // The factor a claim puts on its streams' own volume.
    static float streamGain(const Claim& claim) {
        return claim.render ? tapStreamGain(claim.gain) : claim.gain;
    }
    // `settling`: the claims changed; everything they want is sent again, on a fresh picture.
    void applyClaims(pa_context* context, const std::set<qint32>* pids, bool born, bool settling,
                     Sent& sent);
    void applyTo(pa_context* context, const StreamEntry& stream, bool born, bool settling,
                 Sent& sent);
    // The factor the streams of `claim` (null: of no claim) carry on their own volume, by which
    // a volume set on them elsewhere is divided to give their own: streamGain(), or 1 where the
    // gain silences them (they are muted instead). The streams of a render claim whose sink
    // someone else removed go home carrying it too, until a new tap takes them.
    static float carriedFactor(const Claim* claim);
    // Whether `claim` mutes its streams on the server: a gain of 0 there.
    static bool mutesStreams(const Claim* claim);
    // With `mutex` held: the claims on `stream` will change what the server saves under its
    // name; the first time, what it has saved now is asked for, ahead of any change sent.
    void remember(pa_context* context, const StreamEntry& stream);
    static void rememberedRead(pa_context* context, const pa_ext_stream_restore_info* info, int eol,
                               void* userdata);
    // With `mutex` held: the names no claim holds any more leave `remembered_`, to be put back.
    std::vector<std::pair<QByteArray, Remembered>> letGo();
    static pa_operation* putBack(pa_context* context, const QByteArray& key,
                                 const Remembered& remembered);
    // Suspends the sinks of render claims on which no stream plays, and resumes those on
    // which one plays again.
    void restIdleClaims(pa_context* context, std::vector<pa_operation*>& sent);
    std::optional<QByteArray> sinkName(quint32 index) const;
    bool isTapSink(const QByteArray& name) const;
    // What the guard undoes should the program die now.
    void guard();

    template <typename Info>
    DeviceEntry entryOf(const Info& info) const;
    std::vector<Process> processesOf(const std::vector<StreamEntry>& list) const;

    std::atomic<bool> closed_{false};
    const qint32 ownPID_ = static_cast<qint32>(getpid());
    // Only on the loop's thread: the lists being read (the server answers list requests in
    // order, one whole list after the other).
    std::vector<DeviceEntry> readingSinks_;
    std::vector<DeviceEntry> readingSources_;
    std::vector<StreamEntry> readingStreams_;
    // With the connection locked: the reads of the streams sent and not answered yet (each by
    // the number of volumes sent before it), and whether a change of the streams was told
    // meanwhile. Hundreds of streams that come at once tell hundreds of changes; one read after
    // those under way answers them all, where a read for each would read every stream as many
    // times.
    std::deque<quint64> streamReads_;
    bool streamsChanged_ = false;
    // With the connection locked: the checks asked and not answered yet, oldest first (the
    // server answers in order), and whether the device of the one being answered is there.
    std::deque<MoveCheck> checks_;
    bool checkedPresent_ = false;
    // With the connection locked: the volumes and mutes sent to streams so far. The server takes
    // reads and changes in the order sent, so a read shows every one sent before it and none
    // after.
    quint64 volumesSent_ = 0;
    // The defaults as the server names them.
    std::optional<QString> serverDefaultSink_;
    std::optional<QString> serverDefaultSource_;
    std::mutex audioMutex_;
    std::weak_ptr<PulseConnection> audio_;

    // The connection, replaced when the server comes back; each one counts a generation, and
    // claims and modules of an older one are not touched on a newer server.
    mutable std::mutex connectionMutex_;
    std::shared_ptr<PulseConnection> connection_;
    quint64 generation_ = 0;
    std::atomic<bool> connected_{false};
    std::thread reconnecting_;
    std::condition_variable wake_;
    bool lostFlag_ = false;
    bool stopping_ = false;

    // Under `mutex`.
    // The volumes sent before the read that `streams` shows was asked for.
    quint64 pictureAfter_ = 0;
    std::map<quint64, Claim> claims_;
    std::map<quint32, Held> held_;
    // By the name the server saves under. Kept across a lost server: its saved entries outlive
    // it, and are put back on the next one.
    std::map<QByteArray, Remembered> remembered_;
    // By the name the server saves under. Kept until what the server saved before is put back
    // on the same server: one that restarted may give a new stream what it saved of a claim
    // before, ahead of the put back.
    std::map<QByteArray, Scaled> scaled_;
    // The reads of saved entries not answered yet, oldest first (the server answers in order),
    // and the entries of the one being answered (on the loop's thread only).
    std::deque<quint64> rememberReads_;
    quint64 lastRememberRead_ = 0;
    std::map<QByteArray, Remembered> readingRemembered_;
    quint64 claimGeneration_ = 0;
    quint64 nextClaim_ = 1;
    // The server's instance: its indices of streams and modules mean nothing on another.
    std::atomic<quint32> serverCookie_{0};
    const QString guardProgram_;
    const QString keptAt_;
    PulseGuard guard_;
};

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

// Connection and picture.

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
        std::shared_ptr<PulseConnection> now = current().connection;
        if (now) {
            PulseConnection::Lock lock(*now);
            for (const auto& [key, remembered] : orphans) {
                now->wait(putBack(now->context(), key, remembered));
            }
        }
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
    }
    std::vector<Process> result;
    for (auto& [pid, process] : byPID) {
        result.push_back(std::move(process));
    }
    return result;
}

void PulseAudioSystem::Core::streamsRead(pa_context* context, std::vector<StreamEntry> entries,
                                         quint64 readAfter) {
    const std::vector<Process> after = processesOf(entries);
    std::vector<StreamEntry> old;
    Sent sent;
    std::vector<pa_operation*> suspensions;
    {
        std::lock_guard lock(mutex);
        old = std::exchange(streams, std::move(entries));
        pictureAfter_ = readAfter;
        // Streams that are gone need nothing back.
        std::erase_if(held_, [&](const auto& held) {
            return std::none_of(streams.begin(), streams.end(),
                                [&](const StreamEntry& s) { return s.index == held.first; });
        });
        // On the loop's thread nobody can wait: what the claims want is only sent.
        applyClaims(context, nullptr, true, false, sent);
        restIdleClaims(context, suspensions);
        guard();
    }
    if (processesOf(old) != after) {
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
        claims_.clear();
        held_.clear();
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

// Claims of taps on the applications' streams.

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

void PulseAudioSystem::Core::applyClaims(pa_context* context, const std::set<qint32>* pids,
                                         bool born, bool settling, Sent& sent) {
    for (const StreamEntry& stream : streams) {
        if (pids != nullptr && !pids->contains(stream.pid)) {
            continue;
        }
        const bool claimed = std::any_of(claims_.begin(), claims_.end(), [&](const auto& claim) {
            return claim.second.pids.contains(stream.pid);
        });
        if (claimed || held_.contains(stream.index)) {
            applyTo(context, stream, born, settling, sent);
        }
    }
}

float PulseAudioSystem::Core::carriedFactor(const Claim* claim) {
    return claim == nullptr || claim->gain <= 0 ? 1 : streamGain(*claim);
}

bool PulseAudioSystem::Core::mutesStreams(const Claim* claim) {
    return claim != nullptr && claim->gain <= 0;
}

void PulseAudioSystem::Core::applyTo(pa_context* context, const StreamEntry& stream, bool born,
                                     bool settling, Sent& sent) {
    // The newest claim on a stream decides; one whose sink is gone only until a new tap takes
    // the stream.
    const Claim* newest = nullptr;
    const Claim* lost = nullptr;
    quint64 newestID = 0;
    for (const auto& [id, claim] : claims_) {
        if (!claim.pids.contains(stream.pid)) {
            continue;
        }
        if (claim.lost) {
            lost = &claim;
        } else {
            newest = &claim;
            newestID = id;
        }
    }
    const Claim* acting = newest != nullptr ? newest : lost;
    const std::optional<QByteArray> current = sinkName(stream.sink);
    const auto found = held_.find(stream.index);
    if (acting == nullptr && found == held_.end()) {
        return;
    }
    if (acting != nullptr) {
        remember(context, stream);
    }
    const auto savedEntry =
        stream.restoreKey.isEmpty() ? remembered_.end() : remembered_.find(stream.restoreKey);
    Remembered* saved = savedEntry != remembered_.end() ? &savedEntry->second : nullptr;
    const float factor = carriedFactor(acting);
    if (found == held_.end()) {
        Held held;
        // A stream found on a tap's sink (a leftover) belongs on the default output.
        held.sink =
            current && !isTapSink(*current) ? *current : defaultSink.value_or(QString()).toUtf8();
        held.volume = stream.volume;
        // One with the volume last sent for its application's streams got it from what the
        // server saved of that (it appeared while they were held): its own volume is the one
        // that volume was made of.
        const auto scaled =
            stream.restoreKey.isEmpty() ? scaled_.end() : scaled_.find(stream.restoreKey);
        if (scaled != scaled_.end() && sameVolume(stream.volume, scaled->second.volume)) {
            held.volume = scaled->second.own;
            // As if sent before the picture was read: it shows it.
            held.sentVolumes.push_back(SentVolume{stream.volume, 0});
        }
        held.mute = stream.mute;
        held.bornHeld = born;
        held_.emplace(stream.index, held);
    } else {
        Held& held = found->second;
        if (stream.volumeWritable &&
            isSetElsewhere(held.sentVolumes, stream.volume, pictureAfter_, held.volume)) {
            // The application or the user set it, from what they saw: the stream keeps it, and
            // its own volume is what makes it with the factor it carries.
            held.volume = ownVolume(stream.volume, factor, held.volume);
            held.kept = stream.volume;
            held.keptFactor = factor;
            // As if sent just before the picture was read: it shows it.
            held.sentVolumes.insert(held.sentVolumes.begin(),
                                    SentVolume{stream.volume, pictureAfter_});
            if (saved != nullptr) {
                saved->own = std::pair(stream.map, held.volume);
            }
            if (!stream.restoreKey.isEmpty()) {
                scaled_[stream.restoreKey] = Scaled{stream.volume, held.volume};
            }
        }
        // A mute is judged only on a picture read after the last one sent.
        const bool muteShown = !held.sentMute || pictureAfter_ >= held.sentMuteNumber;
        if (muteShown && stream.mute != held.sentMute.value_or(held.mute)) {
            // The user's (or the application's): it stays, and outlasts the claims.
            held.mute = stream.mute;
            held.bornHeld = false;
            held.sentMute = stream.mute;
            held.sentMuteNumber = pictureAfter_;
            if (saved != nullptr) {
                saved->ownMute = stream.mute;
            }
        }
    }
    Held& held = held_.at(stream.index);
    const auto originExists = [&] {
        return !held.sink.isEmpty() &&
               std::any_of(sinks.begin(), sinks.end(), [&](const DeviceEntry& s) {
                   return !s.isAggregate && s.device.uid.toUtf8() == held.sink;
               });
    };

    // Found away from the device its claim gave it, after it had arrived there.
    if (held.sentSink && current == held.sentSink) {
        held.arrived = true;
    } else if (newest != nullptr && current && held.sentSink && held.arrived &&
               held.judged != current) {
        held.judged = current;
        if (newest->streams != nullptr && *held.sentSink == newest->sink) {
            // The tap still holds tens of milliseconds of it on their way to its devices: on
            // the device it was moved to they would sound together with it, twice as loud.
            sent.flushes.insert(newest->streams);
        }
        if (isTapSink(*current)) {
            // Onto a tap's sink, which is no device of the user's: it would play at another
            // application's level. Its claim takes it back.
            held.sentSink.reset();
            held.left.reset();
        } else {
            sent.checks.push_back(
                MoveCheck{stream.index, stream.pid, newestID, *held.sentSink, *current});
        }
    }

    // Where it plays: where someone else put it while the claim they took it from is the
    // newest, else the newest claim's device, else the one it came from once a claim moved it,
    // else wherever the server plays it.
    std::optional<QByteArray> sink;
    if (newest != nullptr && held.left == newestID) {
        // Left where it is.
    } else if (newest != nullptr && !newest->sink.isEmpty()) {
        sink = newest->sink;
    } else if (held.moved) {
        sink = originExists() ? std::optional(held.sink)
                              : (current && isTapSink(*current)
                                     ? std::optional(defaultSink.value_or(QString()).toUtf8())
                                     : std::nullopt);
    }

    // Its own volume and mute, the factor it carries on that volume: a volume set elsewhere
    // stays until it is to carry another.
    if (held.kept && held.keptFactor != factor) {
        held.kept.reset();
    }
    pa_cvolume volume = held.volume;
    if (volume.channels == 0) {
        pa_cvolume_reset(&volume, std::max<unsigned>(stream.volume.channels, 1));
    }
    if (held.kept) {
        volume = *held.kept;
    } else if (factor != 1) {
        // The gain is a linear factor, as the server's software volumes multiply; each channel
        // keeps its share.
        pa_sw_cvolume_multiply_scalar(&volume, &volume, pa_sw_volume_from_linear(double(factor)));
    }
    const bool mute = (held.bornHeld ? false : held.mute) || mutesStreams(acting);

    if (sink && !sink->isEmpty() && current == sink && held.sentSink != sink) {
        // Already where the claim wants it: as good as moved there.
        held.sentSink = sink;
        held.arrived = true;
        held.judged.reset();
    }
    if (sink && !sink->isEmpty() && current != sink && (settling || held.sentSink != sink)) {
        sent.moves.emplace_back(stream.index, *sink);
        held.sentSink = sink;
        held.arrived = false;
        held.judged.reset();
    }
    if (sink) {
        held.moved = *sink != held.sink;
    }
    // A mute goes before the volume it brings back, an unmute after the volume it lowers: the
    // stream is never heard louder in between.
    const bool muteChanged = settling ? mute != stream.mute || held.sentMute.value_or(mute) != mute
                                      : held.sentMute.value_or(stream.mute) != mute;
    const auto sendMute = [&] {
        sent.others.push_back(
            pa_context_set_sink_input_mute(context, stream.index, mute, nullptr, nullptr));
        held.sentMute = mute;
        held.sentMuteNumber = ++volumesSent_;
    };
    if (muteChanged && mute) {
        sendMute();
    }
    const std::optional<pa_cvolume> lastSent =
        held.sentVolumes.empty() ? std::nullopt : std::optional(held.sentVolumes.back().volume);
    const bool volumeChanged = settling ? !pa_cvolume_equal(&volume, &stream.volume) ||
                                              (lastSent && !pa_cvolume_equal(&volume, &*lastSent))
                               : !lastSent ? !pa_cvolume_equal(&volume, &stream.volume)
                                           : !pa_cvolume_equal(&volume, &*lastSent);
    if (stream.volumeWritable && volumeChanged) {
        sent.others.push_back(
            pa_context_set_sink_input_volume(context, stream.index, &volume, nullptr, nullptr));
        // Every answer lets go of those it is past, so this only bounds the memory of a stream
        // whose answers stopped coming; it is far above what a slider dragged while a read is
        // under way sends, since a volume forgotten before the server showed it would be taken
        // for one set elsewhere.
        constexpr std::size_t keptVolumes = 256;
        if (held.sentVolumes.size() >= keptVolumes) {
            held.sentVolumes.erase(held.sentVolumes.begin());
        }
        held.sentVolumes.push_back(SentVolume{volume, ++volumesSent_});
        if (!stream.restoreKey.isEmpty()) {
            scaled_[stream.restoreKey] = Scaled{volume, held.volume};
        }
    }
    if (muteChanged && !mute) {
        sendMute();
    }
    if (acting == nullptr) {
        held_.erase(stream.index);
    }
}

void PulseAudioSystem::Core::remember(pa_context* context, const StreamEntry& stream) {
    if (stream.restoreKey.isEmpty()) {
        return;
    }
    auto [found, added] = remembered_.try_emplace(stream.restoreKey);
    Remembered& remembered = found->second;
    for (const auto& [id, claim] : claims_) {
        if (claim.pids.contains(stream.pid)) {
            remembered.claims.insert(id);
        }
    }
    remembered.released = false;
    if (!added) {
        return;
    }
    // Sent before anything of the claims is: the server answers it from what it had saved
    // before any of their changes.
    if (pa_operation* read = pa_ext_stream_restore_read(context, &Core::rememberedRead, this)) {
        rememberReads_.push_back(++lastRememberRead_);
        remembered.askedIn = lastRememberRead_;
        pa_operation_unref(read);
    }
}

void PulseAudioSystem::Core::rememberedRead(pa_context* context,
                                            const pa_ext_stream_restore_info* info, int eol,
                                            void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    if (eol == 0) {
        if (info != nullptr && info->name != nullptr) {
            Remembered entry;
            entry.existed = true;
            entry.map = info->channel_map;
            entry.volume = info->volume;
            if (info->device != nullptr && *info->device != '\0') {
                entry.device = QByteArray(info->device);
            }
            entry.mute = info->mute != 0;
            self->readingRemembered_[QByteArray(info->name)] = entry;
        }
        return;
    }
    std::vector<std::pair<QByteArray, Remembered>> released;
    {
        std::lock_guard lock(self->mutex);
        if (self->rememberReads_.empty()) {
            self->readingRemembered_.clear();
            return;
        }
        const quint64 read = self->rememberReads_.front();
        self->rememberReads_.pop_front();
        const std::map<QByteArray, Remembered> entries =
            std::exchange(self->readingRemembered_, {});
        for (auto it = self->remembered_.begin(); it != self->remembered_.end();) {
            Remembered& remembered = it->second;
            if (remembered.known || remembered.askedIn > read) {
                ++it;
                continue;
            }
            // A server that saves nothing answers with an error: nothing is put back.
            if (eol < 0) {
                it = remembered.released ? self->remembered_.erase(it) : std::next(it);
                continue;
            }
            const auto entry = entries.find(it->first);
            if (entry != entries.end()) {
                remembered.existed = true;
                remembered.map = entry->second.map;
                remembered.volume = entry->second.volume;
                remembered.device = entry->second.device;
                remembered.mute = entry->second.mute;
            }
            remembered.known = true;
            if (remembered.released) {
                released.emplace_back(it->first, remembered);
                it = self->remembered_.erase(it);
            } else {
                ++it;
            }
        }
        self->guard();
    }
    for (const auto& [key, remembered] : released) {
        release({putBack(context, key, remembered)});
    }
    std::lock_guard lock(self->mutex);
    for (const auto& [key, remembered] : released) {
        self->scaled_.erase(key);
    }
}

std::vector<std::pair<QByteArray, PulseAudioSystem::Core::Remembered>>
PulseAudioSystem::Core::letGo() {
    std::vector<std::pair<QByteArray, Remembered>> result;
    for (auto it = remembered_.begin(); it != remembered_.end();) {
        Remembered& remembered = it->second;
        std::erase_if(remembered.claims, [&](quint64 id) { return !claims_.contains(id); });
        if (!remembered.claims.empty()) {
            ++it;
            continue;
        }
        if (remembered.known) {
            result.emplace_back(it->first, remembered);
            it = remembered_.erase(it);
            continue;
        }
        const bool asked = !rememberReads_.empty() && rememberReads_.back() >= remembered.askedIn;
        if (asked) {
            remembered.released = true;
            ++it;
        } else {
            it = remembered_.erase(it);
        }
    }
    return result;
}

pa_operation* PulseAudioSystem::Core::putBack(pa_context* context, const QByteArray& key,
                                              const Remembered& remembered) {
    if (!remembered.existed && !remembered.own) {
        const char* names[] = {key.constData(), nullptr};
        return pa_ext_stream_restore_delete(context, names, nullptr, nullptr);
    }
    pa_ext_stream_restore_info entry{};
    entry.name = key.constData();
    entry.channel_map = remembered.own ? remembered.own->first : remembered.map;
    entry.volume = remembered.own ? remembered.own->second : remembered.volume;
    entry.device = remembered.device ? remembered.device->constData() : nullptr;
    entry.mute = remembered.ownMute.value_or(remembered.mute);
    // Not applied to the streams playing now: they got their own back already.
    return pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &entry, 1, 0, nullptr, nullptr);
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
    }
}

void PulseAudioSystem::Core::guard() {
    QByteArray lines;
    for (const auto& [index, held] : held_) {
        const auto stream = std::find_if(streams.begin(), streams.end(),
                                         [&](const StreamEntry& s) { return s.index == index; });
        if (stream == streams.end()) {
            continue;
        }
        pa_cvolume volume = held.volume;
        if (volume.channels == 0) {
            pa_cvolume_reset(&volume, std::max<unsigned>(stream->volume.channels, 1));
        }
        const bool home = held.moved && !held.sink.isEmpty() && !isTapSink(held.sink);
        lines += "stream " + QByteArray::number(index) + ' ' +
                 QByteArray::number(held.bornHeld ? 0 : int(held.mute)) + ' ' +
                 (home ? held.sink : QByteArray("-")) + ' ' + QByteArray::number(volume.channels);
        for (unsigned i = 0; i < volume.channels; ++i) {
            lines += ' ' + QByteArray::number(volume.values[i]);
        }
        lines += '\n';
    }
    for (const auto& [key, remembered] : remembered_) {
        if (!remembered.known) {
            continue;
        }
        lines += "entry " + key.toHex();
        if (remembered.existed || remembered.own) {
            const pa_channel_map& map = remembered.own ? remembered.own->first : remembered.map;
            const pa_cvolume& volume = remembered.own ? remembered.own->second : remembered.volume;
            lines += ' ' + QByteArray::number(int(remembered.ownMute.value_or(remembered.mute))) +
                     ' ' + (remembered.device ? remembered.device->toHex() : QByteArray("-")) +
                     ' ' + QByteArray::number(volume.channels);
            for (unsigned i = 0; i < volume.channels; ++i) {
                lines += ' ' + QByteArray::number(int(map.map[i])) + ' ' +
                         QByteArray::number(volume.values[i]);
            }
        }
        lines += '\n';
    }
    for (const auto& [id, claim] : claims_) {
        if (claim.module != PA_INVALID_INDEX && !claim.lost) {
            lines += "module " + QByteArray::number(claim.module) + '\n';
        }
    }
    // For the kept file: a later start finds out whether the indices are still this server's.
    if (!lines.isEmpty()) {
        lines.prepend("server " + QByteArray::number(serverCookie_.load()) + '\n');
    }
    guard_.update(lines);
}

void PulseAudioSystem::Core::undoKept() {
    if (keptAt_.isEmpty() || guardProgram_.isEmpty()) {
        return;
    }
    const std::optional<QByteArray> content = PulseUndoFile::read(keptAt_);
    const std::optional<PulseUndoFile::Kept> kept =
        content ? PulseUndoFile::parse(*content) : std::nullopt;
    // Another program of ours still runs and holds what it names.
    if (kept && isRunningOwner(kept->owner)) {
        return;
    }
    if (kept) {
        QByteArray lines;
        {
            std::lock_guard lock(mutex);
            // The server restarted since: its streams and modules are others under the same
            // indices. What it saved for the applications' next streams outlived it.
            const bool sameServer = kept->server == serverCookie_.load();
            for (const QByteArray& line : kept->lines.split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                const quint32 index = words.size() > 1 ? words[1].toUInt() : PA_INVALID_INDEX;
                bool wanted = false;
                if (words[0] == "entry") {
                    wanted = true;
                } else if (words[0] == "stream") {
                    wanted = sameServer &&
                             std::any_of(streams.begin(), streams.end(),
                                         [&](const StreamEntry& s) { return s.index == index; });
                } else if (words[0] == "module") {
                    // Only the tap sinks of programs that are gone: one of another running
                    // program of ours is not this run's to unload.
                    wanted =
                        sameServer &&
                        std::any_of(sinks.begin(), sinks.end(), [&](const DeviceEntry& d) {
                            return d.module == index && d.isAggregate && !isRunningOwner(d.owner);
                        });
                }
                if (wanted) {
                    lines += line + '\n';
                }
            }
        }
        // The guard's own undoing, as if the earlier run's guard had lived to do it.
        PulseGuard::undo(guardProgram_, lines, keptPatience);
    }
    // Damaged, not ours, or done: the next start has nothing to put back.
    PulseUndoFile::remove(keptAt_);
}

quint64 PulseAudioSystem::Core::beginClaim(PulseConnection& connection, Claim claim) {
    pa_context* context = connection.context();
    // Moves are decided on what the server shows now, not on a picture a moment old.
    connection.wait(readStreams(context));
    quint64 id = 0;
    quint64 generation = 0;
    Sent sent;
    {
        std::lock_guard lock(mutex);
        generation = claimGeneration_;
        id = nextClaim_++;
        const std::set<qint32> pids = claim.pids;
        claims_.emplace(id, std::move(claim));
        applyClaims(context, &pids, false, true, sent);
        guard();
    }
    // A stream the server may not move (the application asked so) stays where it plays: the
    // level does not act on it, and the server says so in its answer to the move. Volumes and
    // mutes are only sent: the server applies them in order, before anything later.
    const bool moved = waitForMoves(connection, sent);
    release(sent.others);
    if (!moved) {
        endClaim(connection, generation, id);
        throw AudioSystemError(AudioSystemError::Kind::failed, "the server refused a move");
    }
    return id;
}

void PulseAudioSystem::Core::sendMoves(pa_context* context, const Sent& sent) {
    for (const auto& [index, sink] : sent.moves) {
        release({pa_context_move_sink_input_by_name(context, index, sink.constData(), nullptr,
                                                    nullptr)});
    }
    sendChecks(context, sent);
}

void PulseAudioSystem::Core::sendChecks(pa_context* context, const Sent& sent) {
    // With the connection locked, no claim ends meanwhile, and its streams stop only after.
    for (PulseTapStreams* tap : sent.flushes) {
        tap->flush();
    }
    for (const MoveCheck& check : sent.checks) {
        if (pa_operation* read = pa_context_get_sink_info_by_name(context, check.left.constData(),
                                                                  &Core::checkAnswered, this)) {
            checks_.push_back(check);
            pa_operation_unref(read);
        }
    }
}

void PulseAudioSystem::Core::checkAnswered(pa_context*, const pa_sink_info* info, int eol,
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
    {
        std::lock_guard lock(self->mutex);
        // Still as it was found: its claim the newest, no newer move of ours sent, and on the
        // device it was found on.
        const Claim* newest = nullptr;
        quint64 newestID = 0;
        for (const auto& [id, claim] : self->claims_) {
            if (!claim.lost && claim.pids.contains(check.pid)) {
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
        // Someone else's choice of device: the claim leaves the stream there, and it is where
        // the stream goes back to when the last claim ends.
        Held& moved = held->second;
        moved.left = check.claim;
        moved.sentSink = check.now;
        moved.arrived = true;
        moved.sink = check.now;
        moved.moved = false;
        self->guard();
    }
    self->notify(
        Event{Change::processMoved, Direction::output, QString::fromUtf8(check.now), check.pid});
}

bool PulseAudioSystem::Core::waitForMoves(PulseConnection& connection, const Sent& sent) {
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

void PulseAudioSystem::Core::endClaim(PulseConnection& connection, quint64 generation, quint64 id) {
    pa_context* context = connection.context();
    // Also answers every read of saved entries sent before it.
    connection.wait(readStreams(context));
    Sent sent;
    std::vector<std::pair<QByteArray, Remembered>> released;
    {
        std::lock_guard lock(mutex);
        const auto found = claims_.find(id);
        if (generation != claimGeneration_ || found == claims_.end()) {
            return;
        }
        const std::set<qint32> pids = found->second.pids;
        claims_.erase(found);
        applyClaims(context, &pids, false, true, sent);
        released = letGo();
        guard();
    }
    waitForMoves(connection, sent);
    // Waited for: the host may be let go right after, and what is only sent could then be
    // lost with the connection, leaving the stream at the claim's volume.
    for (pa_operation* operation : sent.others) {
        connection.wait(operation);
    }
    // Only now: the server saves what the streams just got back under their names too, and
    // what it had saved before must have the last word.
    for (const auto& [key, remembered] : released) {
        connection.wait(putBack(context, key, remembered));
    }
    std::lock_guard lock(mutex);
    for (const auto& [key, remembered] : released) {
        scaled_.erase(key);
    }
}

void PulseAudioSystem::Core::setClaimGain(quint64 generation, quint64 id, float gain) {
    const Connected now = current();
    if (!now.connection || now.generation != generation) {
        return;
    }
    PulseConnection::Lock loopLock(*now.connection);
    Sent sent;
    {
        std::lock_guard lock(mutex);
        const auto found = claims_.find(id);
        if (generation != claimGeneration_ || found == claims_.end()) {
            return;
        }
        found->second.gain = gain;
        const std::set<qint32> pids = found->second.pids;
        applyClaims(now.connection->context(), &pids, true, false, sent);
        guard();
    }
    sendMoves(now.connection->context(), sent);
    release(sent.others);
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

// The host.

PulseAudioSystem::PulseAudioSystem(Scheduler& scheduler, double connectTimeout,
                                   QString guardProgram, QString keptAt)
    : core_(std::make_shared<Core>(scheduler, std::move(guardProgram), std::move(keptAt))) {
    available_ = core_->start(connectTimeout);
    if (available_) {
        core_->undoKept();
    }
}

PulseAudioSystem::~PulseAudioSystem() {
    core_->close();
}

bool PulseAudioSystem::isAvailable() const {
    return available_;
}

bool PulseAudioSystem::isConnected() const {
    return available_ && core_->isConnected();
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
    // without the level that program gives it.
    if (!entry || !entry->isAggregate || entry->module == PA_INVALID_INDEX ||
        isRunningOwner(entry->owner)) {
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

bool PulseAudioSystem::isSetElsewhere(std::vector<SentVolume>& sent, const pa_cvolume& shown,
                                      quint64 readAfter, const pa_cvolume& own) {
    // The same volume may have been sent more than once (a level, a mute that keeps the own
    // volume, the level again): which one the read shows is told by when it was asked for.
    const auto later = std::find_if(sent.begin(), sent.end(),
                                    [&](const SentVolume& s) { return s.number > readAfter; });
    if (later == sent.begin()) {
        return !sameVolume(shown, own);
    }
    const auto last = std::prev(later);
    if (sameVolume(last->volume, shown)) {
        // What was sent before it is past.
        sent.erase(sent.begin(), last);
        return false;
    }
    // The server is past all those sent before the read: someone else's came after them.
    sent.erase(sent.begin(), later);
    return true;
}

pa_cvolume PulseAudioSystem::ownVolume(const pa_cvolume& shown, float factor,
                                       const pa_cvolume& before) {
    if (factor <= 0 || factor == 1) {
        return shown;
    }
    pa_cvolume own;
    pa_sw_cvolume_divide_scalar(&own, &shown, pa_sw_volume_from_linear(double(factor)));
    // Never louder than the server's normal volume, unless it was already: a level that ends
    // makes no application louder than anyone set it.
    const pa_volume_t cap =
        std::max<pa_volume_t>(PA_VOLUME_NORM, before.channels > 0 ? pa_cvolume_max(&before) : 0);
    if (pa_cvolume_max(&own) > cap) {
        pa_cvolume_scale(&own, cap);
    }
    return own;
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
    const Core::Connected current = core_->current();
    if (!current.connection) {
        return std::nullopt;
    }
    EventRole role;
    PulseConnection::Lock lock(*current.connection);
    if (!current.connection->wait(
            pa_ext_stream_restore_read(current.connection->context(), &eventRoleRead, &role))) {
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
    const Core::Connected current = core_->current();
    if (!current.connection) {
        return;
    }
    const auto level = static_cast<pa_volume_t>(
        std::lround(std::clamp(percent, 0, 100) / 100.0 * double(PA_VOLUME_NORM)));
    EventRole role;
    PulseConnection::Lock lock(*current.connection);
    pa_context* context = current.connection->context();
    if (!current.connection->wait(pa_ext_stream_restore_read(context, &eventRoleRead, &role))) {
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
    current.connection->wait(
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

QByteArray PulseAudioSystem::restoreKey(const pa_proplist* properties) {
    if (properties == nullptr) {
        return {};
    }
    // The server names it once it has seen the stream; before that (or on a server that
    // does not say) by the same rule it follows.
    if (const char* named = pa_proplist_gets(properties, "module-stream-restore.id")) {
        return named;
    }
    const std::pair<const char*, const char*> rules[] = {
        {PA_PROP_MEDIA_ROLE, "media-role"},
        {PA_PROP_APPLICATION_ID, "application-id"},
        {PA_PROP_APPLICATION_NAME, "application-name"},
        {PA_PROP_MEDIA_NAME, "media-name"},
    };
    for (const auto& [key, kind] : rules) {
        if (const char* value = pa_proplist_gets(properties, key)) {
            return QByteArray("sink-input-by-") + kind + ':' + value;
        }
    }
    return {};
}

QString PulseAudioSystem::bundleID(const pa_proplist* properties) {
    for (const char* key : {PA_PROP_APPLICATION_ID, "pipewire.access.portal.app_id"}) {
        const QString id = property(properties, key);
        if (!id.isEmpty()) {
            return id;
        }
    }
    return {};
}

} // namespace vellomira
