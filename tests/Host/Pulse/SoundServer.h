#pragma once

#include "Host/AudioSystem.h"
#include "Platform/AppVolume/ProcessTap.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vellomira::test {

// The sound server of the test command (scripts/with-test-services.sh): PulseAudio with the
// null sinks "speakers" (the default) and "headphones" and the null source "microphone".
namespace SoundServer {

inline constexpr double rate = 48000;
// A machine busy with other work may keep the server from answering for a while; a test's
// host waits longer than the program's does before it calls the server absent.
inline constexpr double connectTimeout = 15;

// The test command starts a server and says so; elsewhere tests without one skip.
bool isRequired();

// Processes Qt's events (the host's notifications come through them) until `done` holds or
// `seconds` pass; whether it held. By default it waits minutes, as a busy machine may need.
bool waitUntil(const std::function<bool()>& done, double seconds = 120.0);

// What reached a sink: `seconds` of its monitor from now on, the left channel; less when `stop`
// turns true first.
std::vector<float> record(const QString& sink, double seconds,
                          const std::atomic<bool>* stop = nullptr);

// The amplitude of the sine of `frequency` in `samples` (at `rate`).
double toneLevel(const std::vector<float>& samples, double frequency);

// Records windows of 0.1 s of `sink` until the level of `frequency` satisfies `wanted` or
// `seconds` pass; returns the last level heard. The chain takes a moment to settle (buffers, the
// 30 ms gain ramp), so a level is awaited, never read once: for minutes by default, as a busy
// machine may need.
double awaitLevel(const QString& sink, double frequency, const std::function<bool(double)>& wanted,
                  double seconds = 120.0);

// Runs a server command (pactl) and returns whether it succeeded.
bool pactl(const QStringList& arguments);
// What the server names its default sink (not what a host makes of it).
QString serverDefaultSink();
// The state the server gives a sink ("RUNNING", "IDLE", "SUSPENDED"); empty when it has none of
// that name.
QString sinkState(const QString& sink);
// What the server shows of one playback stream.
struct StreamState {
    int index = -1;
    // The name of the sink it plays on.
    QString sink;
    // The loudest channel's volume as a linear factor (1 is the server's 100 %).
    double volume = 0;
    bool muted = false;
};
// The playback streams of process `pid`, in the server's order.
std::vector<StreamState> streamsOf(qint32 pid);

// What the server saved for the next streams of an application (its stream-restore entry).
struct SavedStream {
    // None: no device saved (the streams follow the default output).
    std::optional<QString> device;
    // The loudest channel as a linear factor; none: no volume saved.
    std::optional<double> volume;
    bool muted = false;

    friend bool operator==(const SavedStream&, const SavedStream&) = default;
};
// The entry of the application whose streams carry the application id `id`; none when the
// server has none (or keeps no such entries).
std::optional<SavedStream> savedStream(const QString& id);
// Removes that entry, so that the application's next streams start at the server's defaults.
void forgetSavedStream(const QString& id);

// The guard (PulseGuard) a program of ours started; 0 when it has none.
qint32 guardOf(qint64 program);
// Starts a program of ours that prints "ready" once it holds what it was started for; whether
// it did within `seconds`.
bool startReady(QProcess& program, const QString& path, const QStringList& arguments,
                double seconds = 120.0);
// Kills `program` and its guard together, as `pkill -9 vellomira` does; whether both are gone.
bool killWithGuard(QProcess& program);
// The process exists and has not ended (a process that ended and was not reaped yet has not
// gone, but does nothing any more).
bool runs(qint32 pid);

// Loads a server module; its index, none when the server refused.
std::optional<int> loadModule(const QString& name, const QString& arguments);
bool unloadModule(int index);
// The module that made the sink named `sink`; none when no module names it.
std::optional<int> moduleOfSink(const QString& sink);

} // namespace SoundServer

// A sound server of a test's own, like the test command's (the null sinks "speakers", the
// default, and "headphones"), which the test may kill and start again. The test points
// PULSE_SERVER at address() for everything it starts.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    // Kills it.
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Starts it (again) and waits until it answers; whether it does.
    bool start();
    // Kills it at once, as a crash would, and waits until it is gone.
    void kill();
    // Asks it to end (SIGTERM), as a log-out does: it saves what it keeps for the applications'
    // next streams, and leaves. Returns at once; start() waits until it has gone.
    void terminate();
    QByteArray address() const;

private:
    QTemporaryDir directory_;
    QProcess server_;
};

// Listens to the monitors of `sinks` without a break, in short blocks, for as long as it lives.
// A null sink that nobody asks for a short latency renders up to two seconds ahead at once,
// where a sound card would rewind for a new stream: a stream that comes then waits that long
// before it is heard, and a level would seem late by it. Listened to, the sinks play a new
// stream at once, as a sound card does. Made once the sinks play in short blocks.
class ListeningSinks {
public:
    explicit ListeningSinks(const QStringList& sinks);
    ~ListeningSinks();
    ListeningSinks(const ListeningSinks&) = delete;
    ListeningSinks& operator=(const ListeningSinks&) = delete;

private:
    std::atomic<bool> running_{true};
    std::vector<std::unique_ptr<std::atomic<int>>> blocks_;
    std::vector<std::thread> threads_;
};

// What reaches `sinks` for `seconds` from its making on, recorded on threads of its own while the
// test goes on (and lets the main thread run). Made once the server records every sink.
class SinkRecording {
public:
    SinkRecording(const QStringList& sinks, double seconds);
    ~SinkRecording();
    SinkRecording(const SinkRecording&) = delete;
    SinkRecording& operator=(const SinkRecording&) = delete;

    // Waits for the end of the recording; the level of `frequency` in every window of 20 ms of
    // `sink` (of whole periods of the tone), the windows half overlapping; none when nothing
    // was recorded.
    std::vector<double> levels(const QString& sink, double frequency);
    // The largest magnitude of any one sample of `sink`: two copies of a tone that overlap
    // for a few periods only, too short to lift a window's level, still add up in it.
    double loudestSample(const QString& sink);

    // What the tap had already played into the device a stream is moved to, before the move
    // could be seen, sounds there together with the moved stream: two copies at the level, for
    // 40 ms at most. Whether `levels` stay within `level` (give or take half a dB) but for that.
    static bool staysWithin(const std::vector<double>& levels, double level);

    // Ends the recording now, before its time.
    void stop();

private:
    void finish();

    QStringList sinks_;
    std::atomic<bool> stop_{false};
    std::vector<std::vector<float>> samples_;
    // When the last of each was read (steady clock, seconds).
    std::vector<double> endedAt_;
    // The recordings the server has taken (or refused).
    std::atomic<int> taken_{0};
    std::vector<std::thread> threads_;
    bool aligned_ = false;
};

// A stand-in application: a process of its own that plays a tone to the server (see
// ToneApp.cpp). Quits when destroyed.
class ToneProcess {
public:
    // Starts it and waits until its stream plays; pid() is 0 when it did not come up.
    explicit ToneProcess(const QStringList& arguments);
    ~ToneProcess();
    ToneProcess(const ToneProcess&) = delete;
    ToneProcess& operator=(const ToneProcess&) = delete;

    qint32 pid() const;
    // "cork", "uncork", "open" (one more stream, at 1.5 times the frequency), "close" (every
    // stream).
    void send(const QByteArray& command);

private:
    QProcess process_;
    bool ready_ = false;
};

// Taps made the way the mixer makes them: ProcessTap on the shared setup queue, with the
// mixer's real-time block as the render function and the result coming on the main thread.
class MixerTaps {
public:
    MixerTaps(std::shared_ptr<AudioSystem> audio, std::shared_ptr<Scheduler> scheduler);

    // Null when the tap could not be made.
    std::shared_ptr<AppTapHandle> open(std::vector<qint32> pids, float gain,
                                       const QStringList& outputUIDs);
    // A tap through the render function, whatever its gain: one with an equaliser that leaves
    // everything above 100 Hz as it is (well within 0.1 dB). Null when it could not be made.
    std::shared_ptr<AppTapHandle> openRendering(std::vector<qint32> pids, float gain,
                                                const QStringList& outputUIDs);
    // Stops the tap and waits until the server has let it go.
    void stop(AppTapHandle& tap);

private:
    ProcessTap::Services services_;
};

} // namespace vellomira::test
