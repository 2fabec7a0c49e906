#pragma once

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vellomira {

// The sound server as the mixer sees it: the processes that play audio, the output and input
// devices with their volume, mute and rates, the default devices, change notifications, the
// alert volume, and per-application taps that set an application's level: either through the
// server's own controls of its streams, or by taking its audio away from its own device,
// running it through a render function of ours and playing the result to chosen devices.
//
// Threads:
// - Reads (isAvailable, isConnected, processes, processInfo, devices, defaultDevice,
//   aggregateDevices, tapPath) may be called from any thread and never wait for the server: they
//   answer from the picture the host keeps current.
// - Writes (setDefaultDevice, setVolume, setMuted, setSampleRate, destroyAggregateDevice) are
//   made on the main thread and never wait: the server applies them later and a change
//   notification follows. Their failures are not reported (setSampleRate excepted).
// - observe() is called on the main thread; the notifications come on the main thread, posted
//   through the Scheduler the host was made with.
// - openTap() waits for the server and may take long: call it only on the serial queue
//   "app.vellomira.volume.setup". Tap::stop() waits too: call it only on the serial queue
//   "app.vellomira.volume.teardown". A tap's render function runs on a real-time thread of the
//   host (the design's "app.vellomira.volume.io"), one call at a time; other taps' render
//   functions may run on the same thread, so none may take long.
// - alertVolume() and setAlertVolume() may wait for the server: never call them on the main
//   thread.
class AudioSystem {
public:
    enum class Direction { output, input };

    // A process with an output stream on the server, playing or paused.
    struct Process {
        qint32 pid = 0;
        // Its application's identifier (a desktop-entry id here, a bundle identifier in the
        // design); empty when unknown.
        QString bundleID;
        // The application name its streams carry; empty when they carry none.
        QString name;
        // Some output stream of the process runs now (is not paused).
        bool isPlaying = false;
        // The name of the program its streams say they come from; empty when they do not say.
        QString program;
        // The UID of the output device its first stream plays on, wherever that is (the
        // default output, or one someone moved it to); empty when it plays on a tap's device
        // or the server does not say.
        QString device;

        friend bool operator==(const Process&, const Process&) = default;
    };

    // What the process table tells about a process, playing or not.
    struct ProcessInfo {
        qint32 parentPID = 0;
        // The process's own (command) name; empty when unknown.
        QString name;

        friend bool operator==(const ProcessInfo&, const ProcessInfo&) = default;
    };

    // One settable volume of a device: element 0 is the device as a whole, 1, 2, ... its
    // channels. The value is 0 to 1, none when it could not be read.
    struct VolumeElement {
        quint32 element = 0;
        std::optional<float> volume;

        friend bool operator==(const VolumeElement&, const VolumeElement&) = default;
    };

    // One settable mute of a device, elements as above; none when it could not be read.
    struct MuteElement {
        quint32 element = 0;
        std::optional<bool> isMuted;

        friend bool operator==(const MuteElement&, const MuteElement&) = default;
    };

    // A device in one direction. An output device and an input device are separate values,
    // each with its own UID.
    struct Device {
        // The server's object number; stable while the device exists.
        quint32 id = 0;
        // Stable across restarts of the server; empty when it could not be read.
        QString uid;
        // For people; empty when it could not be read.
        QString name;
        // The elements whose volume can be set, ascending; none: no volume control.
        std::vector<VolumeElement> volumes;
        // The elements whose mute can be set, ascending; none: no mute control.
        std::vector<MuteElement> mutes;
        // Channels in this direction; none when unknown.
        std::optional<int> channels;
        // The connection as a four-character code, first character in the highest byte
        // ('bltn' built in, 'usb ', 'blue' Bluetooth, 'hdmi', 'dprt' DisplayPort, 'airp',
        // 'thun' Thunderbolt, 'virt' virtual, 'grup' aggregate); none when unknown.
        std::optional<quint32> transport;
        // The nominal rate in Hz; none when unknown.
        std::optional<double> sampleRate;
        // The nominal rates it offers, as (lowest, highest) ranges in Hz. A server that cannot
        // change rates offers exactly the current one.
        std::vector<std::pair<double, double>> sampleRateRanges;
        // The process holding the device for its exclusive use; none when nobody does (or the
        // server has no such use).
        std::optional<qint32> exclusiveOwner;

        friend bool operator==(const Device&, const Device&) = default;
    };

    // A device that gathers others, as taps make them: this run's and those an earlier run of
    // the program left behind.
    struct AggregateDevice {
        quint32 id = 0;
        QString name;

        friend bool operator==(const AggregateDevice&, const AggregateDevice&) = default;
    };

    // One device a tap plays to.
    struct TapOutput {
        QString uid;
        // Channels of the buffer the render function fills for this device.
        int channels = 2;

        friend bool operator==(const TapOutput&, const TapOutput&) = default;
    };

    struct TapRequest {
        // The processes whose audio is taken, at least one: those listed by processes(), or, where
        // none of them plays now, processes that played and may play again (a player stopped, a
        // notifier between sounds, ended or not). The tap also takes the streams they open while
        // it runs, and what the server gives their application's next stream follows its gain
        // from then on where the server saves such things.
        std::vector<qint32> pids;
        // The name of the capture.
        QString tapName;
        // The name of the device the tap makes, by which leftovers are found (see
        // aggregateDevices()); never listed among the user's devices by the mixer.
        QString aggregateName;
        // Unique for every tap.
        QString aggregateUID;
        // At least one, each listed by devices(output); the first is the main device whose
        // clock the others follow.
        std::vector<TapOutput> outputs;
        // The rate the tap runs at, in Hz.
        double sampleRate = 48000;
        // The outputs are the default output, which nobody chose: a tap on the streams' own
        // controls leaves them on whatever device the server plays them.
        bool followsDefault = false;
        // The level the tap starts at: the gain (0 silences) and whether an equaliser shapes
        // the sound. A render tap's streams start at their share of it (tapStreamGain()).
        float gain = 1;
        bool equalized = false;

        friend bool operator==(const TapRequest&, const TapRequest&) = default;
    };

    // How a tap sets a level.
    enum class TapPath {
        // Through the server's own volume, mute and device of the processes' streams; the
        // render function is never called.
        streamControls,
        // The streams are taken away from their device and run through the render function.
        render,
    };

    // Interleaved 32-bit float samples.
    struct Buffer {
        std::uint32_t channels = 0;
        std::uint32_t byteSize = 0;
        void* data = nullptr;
    };

    // One cycle of a tap: `input` holds the tapped applications' mix (one stereo buffer, or
    // two mono ones), `output` one buffer per TapOutput, in order, with its channels. The
    // function must write every byte of the output buffers and must not block, allocate or
    // take locks.
    using Render =
        std::function<void(std::span<const Buffer> input, std::span<const Buffer> output)>;

    // How a render tap shares its gain out: the tapped streams carry the part up to unity as a
    // factor on their own volume (0 silences them), and the render function applies the rest.
    // Whoever moves such a stream off the tap then hears it no louder than its level allows.
    static float tapStreamGain(float gain) { return std::clamp(gain, 0.0f, 1.0f); }
    static float tapRenderGain(float gain) { return gain > 1 ? gain : (gain > 0 ? 1.0f : 0.0f); }

    // A running tap. While a render tap runs, the tapped processes' own output is silent: their
    // audio reaches the devices only through the render function. While a stream-controls tap
    // runs, their streams play at its gain on its one output.
    class Tap {
    public:
        virtual ~Tap() = default;

        virtual TapPath path() const = 0;

        // The gain of the tap, 0 to 4 (0 silences): a stream-controls tap puts it on the
        // streams, a render tap puts tapStreamGain() of it there and leaves tapRenderGain() of
        // it to its render function. Main thread; never waits.
        virtual void setGain(float gain) = 0;

        // Stops the audio and removes everything the tap made on the server; the tapped
        // processes play on their own devices again. When it returns, the render function is
        // not running and is never called again. Idempotent. Waits for the server: call it on
        // "app.vellomira.volume.teardown". Destroying a tap that was not stopped stops it.
        virtual void stop() = 0;

        // The server stopped feeding the tap because recording was refused after the tap
        // started: the evidence that a silent tap alone does not give. Any thread.
        virtual bool isCaptureRefused() const = 0;
    };

    // What changed on the server.
    enum class Change {
        // A process started or stopped streaming, or paused or resumed.
        processes,
        // Devices came or went, or were renamed.
        devices,
        // The default device of `direction` changed.
        defaultDevice,
        // The volume or mute of device `uid` in `direction` changed.
        levels,
        // The nominal rate of device `uid` in `direction` changed.
        sampleRate,
        // The connection to the server was lost or made again (see isConnected()).
        connection,
        // Someone else removed the device of a running tap (another program, a reload of the
        // server's modules): the tap takes its processes' audio no more, and plays nothing.
        tapLost,
        // Someone else (the user in a volume control, another program) moved a stream of
        // process `pid` off the device a running tap gave it, to output `uid`: the tap leaves it
        // there, under the part of its gain the stream carries, until a newer tap takes it.
        // Moves the host makes, and those the server makes because a device went away, are not
        // told.
        processMoved,
    };

    struct Event {
        Change change = Change::devices;
        Direction direction = Direction::output;
        // The device concerned, for levels, sampleRate and processMoved; empty otherwise.
        QString uid;
        // The process concerned, for processMoved; 0 otherwise.
        qint32 pid = 0;

        friend bool operator==(const Event&, const Event&) = default;
    };

    // Destroying it ends the notifications, including those already posted.
    class Observation {
    public:
        virtual ~Observation() = default;
    };
    using Observer = std::function<void(const Event&)>;

    virtual ~AudioSystem() = default;

    // A sound server answered when the host was made. Constant: without one, every read is
    // empty, every write does nothing and openTap() fails.
    virtual bool isAvailable() const = 0;
    // The server answers now. A host that lost its server tries again by itself; while it is
    // away every read is empty, every write does nothing and openTap() fails. When it is back
    // the picture is read anew and notified; taps of the lost server are dead.
    virtual bool isConnected() const = 0;

    virtual std::vector<Process> processes() = 0;
    // None when the process does not exist (any more).
    virtual std::optional<ProcessInfo> processInfo(qint32 pid) = 0;

    // The devices with streams in `direction`, in the server's order. Inputs are capture
    // devices only, never the monitors of outputs.
    virtual std::vector<Device> devices(Direction direction) = 0;
    // The UID of the default device of `direction`; none when there is none or it is unknown.
    // Never a tap's own device: when the default goes away the server must fall back to
    // another device.
    virtual std::optional<QString> defaultDevice(Direction direction) = 0;

    // An unknown UID makes each of these do nothing.
    virtual void setDefaultDevice(Direction direction, const QString& uid) = 0;
    virtual void setVolume(Direction direction, const QString& uid, quint32 element,
                           float volume) = 0;
    virtual void setMuted(Direction direction, const QString& uid, quint32 element, bool muted) = 0;
    // The streams of the processes `pids` play on the default output and follow it from then
    // on, wherever they were put before (by the user in a volume control, by a device the
    // server saved for their application); the server forgets any device it saved for their
    // applications. Streams a running tap plays to devices of its own stay there, and go to the
    // default output when it ends.
    virtual void followDefaultOutput(const std::vector<qint32>& pids) = 0;
    // Asks to change a device's nominal rate (the device is found among outputs, then
    // inputs); false when the server refused at once, having changed nothing.
    virtual bool setSampleRate(const QString& uid, double rate) = 0;

    virtual std::vector<AggregateDevice> aggregateDevices() = 0;
    // Anything that is not an aggregate device is left alone, and so is one whose program still
    // runs (this one or another), where the server tells which program made it.
    virtual void destroyAggregateDevice(quint32 id) = 0;

    // The path a tap of this request takes (the same as openTap() takes while the devices stay
    // as they are). Never waits.
    virtual TapPath tapPath(const TapRequest& request) = 0;
    // Starts a tap; see Tap and Render. Throws AudioSystemError, permissionDenied when
    // recording is refused, failed when a stream could not be taken (the server may refuse to
    // move a stream); after a throw nothing the attempt made stays on the server and the render
    // function is not called any more.
    virtual std::unique_ptr<Tap> openTap(const TapRequest& request, Render render) = 0;

    // A run of the program that died without undoing what its taps did to the applications'
    // streams (killed together with what guards it) leaves them at its levels. A host that can
    // tell holds them as that run left them (at its levels, muted, or silent on a device of its
    // own) from its making until this call, so that taps made meanwhile take them over with
    // nothing heard in between; here the streams no tap has taken since get back their own
    // volume, mute and device. Waits for the server: call it on
    // "app.vellomira.volume.teardown".
    virtual void releaseEarlierRun() = 0;

    // Several observations may exist at once, each receiving the kinds it wants.
    virtual std::unique_ptr<Observation> observe(std::vector<Change> wanted, Observer observer) = 0;

    // The volume of alert sounds, 0 to 100; none when it cannot be read.
    virtual std::optional<int> alertVolume() = 0;
    virtual void setAlertVolume(int percent) = 0;
};

} // namespace vellomira
