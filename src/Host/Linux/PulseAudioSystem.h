#pragma once

#include "Host/AudioSystem.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <pulse/volume.h>
#include <vector>

struct pa_proplist;

namespace vellomira {

class Scheduler;

// The sound server through libpulse: PulseAudio, or PipeWire's Pulse server.
//
// - Devices are the server's sinks (outputs) and sources (inputs, monitors left out). The UID is
//   the sink or source name, the name its description. Volume and mute are element 0, the
//   device as a whole (volume 0 to 1 is 0 to 100 % of the server's scale; above 100 % reads as
//   1). The rate is the device's current one and the only one offered: a Pulse server has no
//   rate list nor exclusive use, and setSampleRate() always refuses.
// - Processes are the server's playback streams that name their process; a process plays while
//   one of its streams is not corked. The program's own streams are never listed. A process's
//   application is the id its streams give (application.id, or a sandbox's app id), and its
//   program the binary they name.
// - A tap takes one of two paths (pathFor()). On the streams' own controls, the tapped
//   processes' streams, and those they open while the tap runs, play at their own volume times
//   the tap's gain (the server's volume, or its mute at gain 0) on its one output (or where the
//   server plays them, when the output is the default one). A render tap's streams carry
//   tapStreamGain() of its gain the same way. A stream's own volume is what it
//   had before, or what the application or the user set on it since: a volume the server shows
//   that is not the last one the host sent before asking (give or take the server's rounding)
//   was set by someone else, and the gain acts on it from then on. A render tap is a null sink of
//   ours whose description is the aggregate name and whose name is tapSinkName() of the aggregate
//   UID; it carries the property "vellomira.aggregate", by which aggregateDevices() finds it, also
//   when an earlier run left it, and "vellomira.owner", the program that made it (ownerOf()):
//   destroyAggregateDevice() leaves alone the sink of a program that still runs, this one or
//   another. The streams move onto it, so their own device hears nothing of them; its
//   monitor runs through the render function, on a thread that asks for real-time scheduling,
//   and plays to the outputs, each stream kept on its device (the server does not move it to a
//   new default output, and ends it with its device).
// - Every tap is a claim on its processes' streams: the newest claim on a stream decides its
//   device and volume, so a tap made to replace another takes the streams over, and the old
//   one's end leaves them alone. When the last claim on a stream ends, it gets back its device
//   (the default output of the moment, if it played on the default output before), own volume
//   and mute. Claims begin and end one at a time, whichever threads open and stop the taps,
//   each deciding on a fresh reading of the streams; a tap whose stream the server refuses to
//   move fails.
// - A stream that someone else moves off the device its claim gave it (a volume control,
//   pactl) stays where they put it, under the claim's volume and mute, until a newer claim
//   takes it; that device is where it goes back to, and the move is told (processMoved). The
//   server moves streams too, off a device that goes away or whose port is unplugged: asked
//   about the device the stream left, it tells those moves apart, which are not told. A stream
//   put onto a tap's sink is taken back, and so is one the server moves from the old default
//   output to a new one, as it moves every stream that nobody put elsewhere (one a claim found
//   on the device it chose is such a stream).
// - The server saves what a client sets on a stream for the application's next streams (its
//   stream-restore entry). That entry is read before a claim first changes one of the
//   application's streams, and written back (or removed, when there was none) once no claim
//   holds the application any more, whether or not its streams are still there; an own volume
//   set meanwhile takes the place of the saved one, as the server would have saved it. A stream
//   that appears with the volume last sent for its application's streams (the server gave it
//   what it saved of that) has the own volume that volume was made of. Stopping a render
//   tap also unloads its sink; unloading a leftover makes the server move its streams to a device
//   of its choice.
// - Should the program die without stopping its taps, a guard program (PulseGuard) gives the
//   streams back what they had, puts back the saved entries and unloads the taps' sinks. Should
//   the guard die with it, the next start takes over what the file the guard's list is kept in
//   names, as far as it is still what that run left of the same application: its streams stay
//   as they are (at its levels, muted, or silent on its sinks) until a tap takes them, which
//   then acts on their own volume, or releaseEarlierRun() gives them back what they had, and
//   its sinks go only then. A volume or mute set on one of them meanwhile was set by someone
//   else; a stream that the server gave what that run had it save carries that run's level.
// - A lost server is connected again, with a growing pause between tries; the picture is then
//   read anew, and taps of the lost server are dead.
// - Alert volume is the volume the server keeps for event sounds (the stream-restore entry of
//   the "event" media role).
// - The picture is kept current from the server's change subscription on libpulse's own
//   thread; reads answer from it under a mutex and never wait.
class PulseAudioSystem final : public AudioSystem {
public:
    // Connects at once. A server that does not answer within `connectTimeout` seconds makes
    // the host unavailable for its whole life. `guardProgram` is the path of the guard
    // program; empty: nothing guards the taps should the program die. `keptAt`: the file in the
    // program's private folder where what the guard would undo is kept, should the program and
    // the guard die together; what an earlier run left there is taken over here, once connected.
    // Empty: none.
    explicit PulseAudioSystem(Scheduler& scheduler, double connectTimeout = 2.0,
                              QString guardProgram = {}, QString keptAt = {});
    ~PulseAudioSystem() override;
    PulseAudioSystem(const PulseAudioSystem&) = delete;
    PulseAudioSystem& operator=(const PulseAudioSystem&) = delete;

    bool isAvailable() const override;
    bool isConnected() const override;
    std::vector<Process> processes() override;
    std::optional<ProcessInfo> processInfo(qint32 pid) override;
    std::vector<Device> devices(Direction direction) override;
    std::optional<QString> defaultDevice(Direction direction) override;
    void setDefaultDevice(Direction direction, const QString& uid) override;
    void setVolume(Direction direction, const QString& uid, quint32 element, float volume) override;
    void setMuted(Direction direction, const QString& uid, quint32 element, bool muted) override;
    void followDefaultOutput(const std::vector<qint32>& pids) override;
    bool setSampleRate(const QString& uid, double rate) override;
    std::vector<AggregateDevice> aggregateDevices() override;
    void destroyAggregateDevice(quint32 id) override;
    TapPath tapPath(const TapRequest& request) override;
    std::unique_ptr<Tap> openTap(const TapRequest& request, Render render) override;
    void releaseEarlierRun() override;
    std::unique_ptr<Observation> observe(std::vector<Change> wanted, Observer observer) override;
    std::optional<int> alertVolume() override;
    void setAlertVolume(int percent) override;

    // The connection of a device as a four-character code, from its properties and active
    // port; none when they do not tell.
    static std::optional<quint32> transport(const pa_proplist* properties, const char* activePort);
    // The desktop-entry id a stream's application gives itself (or its sandbox gives it);
    // empty when none is given. The program's desktop entry is the program's to find
    // (LazyAudioSystem), from the index of entries it keeps.
    static QString bundleID(const pa_proplist* properties);
    // The name under which the server saves what a client sets on a stream of these
    // properties for the application's next streams; empty when it saves nothing for it.
    static QByteArray restoreKey(const pa_proplist* properties);
    // The sink name of the tap whose aggregate UID this is; only letters, digits, '-', '_' and
    // '.' survive, as the server wants of names.
    static QByteArray tapSinkName(const QString& aggregateUID);
    // The arguments of module-null-sink that make the tap's sink, which names `owner`.
    static QByteArray tapSinkArguments(const TapRequest& request, const QByteArray& owner);
    // How a tap's sink names the program that made it, process `pid`, told apart from a later
    // process with the same id; empty when no such process runs.
    static QByteArray ownerOf(qint32 pid);
    // The program that `owner` names still runs.
    static bool isRunningOwner(const QByteArray& owner);
    // The path of a tap of `request` whose one output (if it has one) has flat volumes or not.
    static TapPath pathFor(const TapRequest& request, bool flatVolume);

    // A volume sent to a stream, numbered in the order of all the volumes sent to streams.
    struct SentVolume {
        pa_cvolume volume{};
        quint64 number = 0;
    };
    // Whether someone else set the volume `shown` that the server gave for a stream in answer to
    // a read asked for once `readAfter` volumes had been sent. The server answers after
    // everything asked before, and nothing asked after: it shows the last volume sent to the
    // stream before the read (or, before any, the stream's `own`), unless someone else set
    // another since. `sent` holds the stream's volumes the server may still show, oldest first;
    // those it is past leave it.
    static bool isSetElsewhere(std::vector<SentVolume>& sent, const pa_cvolume& shown,
                               quint64 readAfter, const pa_cvolume& own);

    // The own volume of a stream that shows `shown` while it carries `factor` (a linear factor)
    // on it, each channel keeping its share: no louder than the server's normal volume, or than
    // `before`, its own volume until then, where that is louder.
    static pa_cvolume ownVolume(const pa_cvolume& shown, float factor, const pa_cvolume& before);

private:
    class Core;
    class PulseTap;

    std::shared_ptr<Core> core_;
    bool available_ = false;
};

} // namespace vellomira
