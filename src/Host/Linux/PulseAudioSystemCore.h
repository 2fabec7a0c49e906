#pragma once

// What the files of PulseAudioSystem share: the inner Core they all work on, and the few
// helpers more than one of them needs. Only the host's own files include it.

#include "Host/Linux/PulseAudioSystem.h"

#include "Host/AudioObservers.h"
#include "Host/Linux/PulseConnection.h"
#include "Host/Linux/PulseGuard.h"
#include "Host/Linux/PulseTapStreams.h"
#include "Host/Linux/PulseUndoFile.h"

#include <QString>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vellomira {

namespace pulse_core {

constexpr const char* aggregateProperty = "vellomira.aggregate";
// The program that made a tap's sink: its process id and start time ("PID START").
constexpr const char* ownerProperty = "vellomira.owner";

inline QString property(const pa_proplist* properties, const char* key) {
    const char* value = properties != nullptr ? pa_proplist_gets(properties, key) : nullptr;
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

// How far a volume the server shows may be from one sent and still be it: the server keeps
// volumes as it got them, but recomputes them on devices with flat volumes. Half a percent of
// the scale, below any step a mixer makes.
constexpr pa_volume_t volumeTolerance = PA_VOLUME_NORM / 200;

inline bool sameVolume(const pa_cvolume& a, const pa_cvolume& b) {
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

inline void release(const std::vector<pa_operation*>& operations) {
    for (pa_operation* operation : operations) {
        if (operation != nullptr) {
            pa_operation_unref(operation);
        }
    }
}

} // namespace pulse_core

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
        // Taken over from a run that died with its guard (takeOverKept()): it holds only these
        // streams, where they are and as they are, until the taps made since have taken them.
        bool kept = false;
        std::optional<std::set<quint32>> only;

        bool holds(qint32 pid, quint32 stream) const {
            return pids.contains(pid) && (!only || only->contains(stream));
        }
    };

    // The volume last sent for a stream saved under one name, which the server saved too and
    // gives the application's next streams, and the stream's own volume it was made of; the
    // factor between them (0: the mixer muted the stream, and the server saved that mute too)
    // and the stream's own mute.
    struct Scaled {
        pa_cvolume volume{};
        pa_cvolume own{};
        float gain = 1;
        bool ownMute = false;
    };

    // What a claimed stream had before the first claim, to give it back.
    struct Held {
        // The device it goes back to.
        QByteArray sink;
        // It played on the default output, as the server plays a stream nobody put elsewhere:
        // `sink` is the default output of the moment, and going back there it follows the
        // default on from then, as before.
        bool followsDefault = false;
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
        // What the stream shows by the claims' doing, and the factor they put on its own volume
        // for that (0: they mute it), for a later start to tell whether someone else changed it.
        pa_cvolume shown{};
        bool shownMute = false;
        float shownGain = 1;
    };

    struct Connected {
        std::shared_ptr<PulseConnection> connection;
        quint64 generation = 0;
    };

    Core(Scheduler& scheduler, QString guardProgram, QString keptAt)
        : observers(scheduler), keptAt_(keptAt),
          guard_(std::move(guardProgram), std::move(keptAt), ownerOf(qint32(getpid()))) {}
    ~Core();

    // The first connection; false when no server answered. A host that made it keeps trying
    // again whenever the server goes away.
    bool start(double timeout);
    // Once connected, before any claim: takes over what the guard's kept file names, left by an
    // earlier run killed together with its guard, as far as it still stands: its streams, held
    // as they are by kept claims until releaseKept(), what it had the server save, and its taps'
    // sinks. The file then holds this run's list, or goes.
    void takeOverKept();
    // With `connection` locked, off its thread: ends the kept claims, as endClaim() ends one, and
    // unloads the earlier run's sinks.
    void releaseKept(PulseConnection& connection);
    // A sink of the earlier run's, unloaded only by releaseKept().
    bool isKeptModule(quint32 module) const;
    void close() { closed_ = true; }
    Connected current() const;
    bool isConnected() const;
    // The connection the taps' streams share, opened by the first tap and closed when the last
    // one stops; null when the server does not answer. Never on a loop's thread.
    std::shared_ptr<PulseConnection> audioConnection();

    // With `connection` locked, off its thread; one at a time (ClaimTurn), whatever threads ask.
    // Throws AudioSystemError (failed) when a stream could not be moved; the claim is then gone
    // again.
    quint64 beginClaim(PulseConnection& connection, Claim claim);
    void endClaim(PulseConnection& connection, quint64 generation, quint64 id);
    // Main thread; sends and does not wait.
    void setClaimGain(quint64 generation, quint64 id, float gain);
    void unloadModule(PulseConnection& connection, quint64 generation, quint32 module);
    // With the connection locked: the streams of `pids` go to the default output and follow
    // it, now or, where a claim plays them to a device of its own, once the claims end.
    void sendToDefault(pa_context* context, const std::vector<qint32>& pids);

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
    // With `mutex` held: notes the names the streams are saved under, by process.
    void rememberNames();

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
        // Taps whose stream left their sink, or which a move of ours takes it off (to a device
        // or to a newer tap's sink): they fall silent before any move is sent
        // (PulseTapStreams::silence()). Those whose stream is on their sink again, or which a
        // move of ours gives it back, play again.
        std::set<PulseTapStreams*> silenced;
        std::set<PulseTapStreams*> resumed;
    };
    // With the connection locked, before the moves of `sent` are sent; `settled`: once the
    // server has silenced the taps (off the connection's thread).
    static void quietTaps(const Sent& sent, bool settled);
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
    // The same for a name the claims in `holding` hold.
    void rememberName(pa_context* context, const QByteArray& key, const std::set<quint64>& holding);
    // With `mutex` held: the names the streams of claim `id`'s processes that play nothing now
    // were saved under, remembered for the claim; whether there are any.
    bool rememberUnplayed(pa_context* context, quint64 id);
    static void rememberedRead(pa_context* context, const pa_ext_stream_restore_info* info, int eol,
                               void* userdata);
    // With `mutex` held: what the server saves under the names claim `id` holds and no stream of
    // a claim plays under now follows the claim, so that the application's next stream starts
    // at its level, or muted, from its first sample. A stream that plays has the server save
    // what it gets instead.
    void holdSaved(pa_context* context, quint64 id, std::vector<pa_operation*>& sent);
    // With `mutex` held: the names no claim holds any more leave `remembered_`, to be put back;
    // the guard's list keeps them (`puttingBack_`) until settle() hears how that went.
    std::vector<std::pair<QByteArray, Remembered>> letGo();
    // With `mutex` held: what the server answered to the put backs of `released`, one by one.
    // One it took leaves the list, and with `forgetScaled` what the claims had it save; one it
    // did not (it went away meanwhile) is remembered again, for the next server and, should the
    // program end first, for the next start.
    void settle(const std::vector<std::pair<QByteArray, Remembered>>& released,
                const std::vector<bool>& taken, bool forgetScaled);
    // With the connection locked, off its thread: what the server saves now under every name.
    // Empty when it does not answer.
    static std::map<QByteArray, Remembered> readSaved(PulseConnection& connection);
    static Remembered rememberedOf(const pa_ext_stream_restore_info& info);
    // With `mutex` held: the streams, names and sinks of `kept` that still show what the
    // earlier run made of them, held as takeOverKept() says; whether there were any.
    bool takeOver(pa_context* context, const PulseUndoFile::Kept& kept,
                  const std::map<QByteArray, Remembered>& saved, Sent& sent);
    // A stream that appeared with the volume `scaled` of its application's streams got it from
    // what the server saved of them: its own volume and mute are those that made it.
    static void restoredFrom(Held& held, const StreamEntry& stream, const Scaled& scaled);
    // Ends the claims `ending` picks, as endClaim() ends one.
    void endClaims(PulseConnection& connection, quint64 generation,
                   const std::function<bool(quint64, const Claim&)>& ending);
    static pa_operation* putBack(pa_context* context, const QByteArray& key,
                                 const Remembered& remembered);
    // Suspends the sinks of render claims on which no stream plays, and resumes those on
    // which one plays again.
    void restIdleClaims(pa_context* context, std::vector<pa_operation*>& sent);
    std::optional<QByteArray> sinkName(quint32 index) const;
    bool isTapSink(const QByteArray& name) const;
    // With `mutex` held, the default output changed: the streams that followed it go back to
    // the new one, and those a move of ours pinned where they play are sent there.
    void followDefault(pa_context* context, Sent& sent);
    // With `mutex` held: a move of ours sends `stream` to `sink`.
    void pin(quint32 stream, const QByteArray& sink);
    // What the guard undoes should the program die now.
    void guard();

    template <typename Info>
    DeviceEntry entryOf(const Info& info) const;
    // With `mutex` held.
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
    // With the connection locked: a claim begins or ends (ClaimTurn).
    class ClaimTurn;
    bool claimChanging_ = false;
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
    // The default output before the last change of it: the server moved the streams there
    // that nobody had put on it to the new one.
    std::optional<QString> formerDefaultSink_;
    std::map<quint64, Claim> claims_;
    std::map<quint32, Held> held_;
    // By stream: the device a move of ours last sent it to, where that was not the default
    // output. The server keeps a stream moved so on that device whatever the default becomes,
    // until a move sends it to the default output: one that is to follow the default would stay
    // behind on a device that was the default for a while. Kept past the claims for a stream
    // that follows the default.
    std::map<quint32, QByteArray> pins_;
    // By the name the server saves under. Kept across a lost server: its saved entries outlive
    // it, and are put back on the next one.
    std::map<QByteArray, Remembered> remembered_;
    // By the name the server saves under. Kept until what the server saved before is put back
    // on the same server: one that restarted may give a new stream what it saved of a claim
    // before, ahead of the put back.
    std::map<QByteArray, Scaled> scaled_;
    // By process: the names its streams were saved under, for a claim made once they ended (a
    // notifier plays each sound from a process of its own). Bounded: the processes that have
    // streams, and the latest others.
    std::map<qint32, std::set<QByteArray>> namesOfProcess_;
    std::deque<qint32> namedProcesses_;
    // By the name the server saves under: let go of, and being put back; until the server
    // has taken it, the guard's list still names it.
    std::map<QByteArray, Remembered> puttingBack_;
    // The reads of saved entries not answered yet, oldest first (the server answers in order),
    // and the entries of the one being answered (on the loop's thread only).
    std::deque<quint64> rememberReads_;
    quint64 lastRememberRead_ = 0;
    std::map<QByteArray, Remembered> readingRemembered_;
    quint64 claimGeneration_ = 0;
    quint64 nextClaim_ = 1;
    // The server's instance: its indices of streams and modules mean nothing on another.
    std::atomic<quint32> serverCookie_{0};
    const QString keptAt_;
    // Under `mutex`: the sinks of a run that died with its guard, its streams on them held
    // silent until the taps made since have taken them.
    std::vector<quint32> keptModules_;
    PulseGuard guard_;
};

} // namespace vellomira
