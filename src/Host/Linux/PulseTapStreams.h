#pragma once

#include "Host/AudioSystem.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <vector>

struct pa_stream;

namespace vellomira {

class PulseConnection;

// The audio side of one tap: it records the monitor of the tap's sink, hands every block to
// the render function and plays what the render wrote to each output device. Its streams run on
// the connection every tap shares (the design's "app.vellomira.volume.io"), apart from the
// program's requests to the server, so no tap's audio waits for those.
class PulseTapStreams {
public:
    // Buffering. The recording asks for blocks of `recordFragment`. The thread that runs every
    // tap's streams wakes at most once per `wakeInterval` and handles all that came in between
    // (blocks, the server's requests for more playback): each wake-up of a sleeping thread
    // costs far more processor time than the audio work it does, so blocks that each woke it
    // cost more than the rest of the tap together, and ten taps woke it ten times as often.
    // The interval is longer than a block: a thread paced at exactly the blocks' rate wakes as
    // often just before a block as just after it, and then once more when it comes. The tap's
    // processor time follows its wake-ups (waking a fifth less often cost a quarter less), not
    // the work done in each, so the interval is as long as the delay allows: at 15 ms the tap
    // adds 18 to 28 ms, at 20 ms more than 30.
    //
    // The playback therefore gets its sound in bursts of up to two blocks and must not run dry
    // between two: it starts once `playbackStart` is queued, and keeps what it has from then
    // on, so that much is its delay. With every core busy, 20 ms ran dry now and then when the
    // server's threads ran late; 25 ms did not. The server sizes the device's own latency at
    // (targetLatency - 2 * playbackRequest) / 2, 10 ms, and leaves the stream the rest of
    // `targetLatency`. Sound is written as it comes, up to `aheadLimit` beyond the room the
    // server last gave (see process()); a device whose clock runs slower than the tap's loses
    // what would queue beyond that, so the delay cannot keep growing.
    static constexpr double recordFragment = 0.010;
    static constexpr double wakeInterval = 0.015;
    static constexpr double playbackStart = 0.025;
    static constexpr double playbackRequest = 0.0225;
    static constexpr double targetLatency = 0.065;
    static constexpr double aheadLimit = 0.040;

    // Starts the streams on `connection`. Throws AudioSystemError: permissionDenied when the
    // server refuses to record, failed otherwise.
    // `outputs` name their devices by sink name (the device UID).
    PulseTapStreams(std::shared_ptr<PulseConnection> connection, const QByteArray& monitorSource,
                    const std::vector<AudioSystem::TapOutput>& outputs, double sampleRate,
                    const QString& tapName, AudioSystem::Render render);
    ~PulseTapStreams();
    PulseTapStreams(const PulseTapStreams&) = delete;
    PulseTapStreams& operator=(const PulseTapStreams&) = delete;

    // Disconnects every stream and lets the connection go; when it returns the render function
    // is not running and is never called again. Idempotent. Never on the connection's thread.
    void stop();

    // The application's stream has left the tap's sink, or is about to: drops what the playback
    // holds and has not played yet, and plays nothing more until resume(). What the tap took of
    // the stream before it left would otherwise sound on a device together with the stream
    // itself, twice as loud: both what is queued and what is still on its way from the
    // recording. `settled`: returns once the server has dropped it, so that a move sent after
    // finds it gone whichever connection the server reads first. Never on the connection's
    // thread.
    // Corked as well: a device gives back what it mixed of the tap ahead of playing it, which
    // a flush leaves, and which would sound together with the stream moved there.
    void silence(bool settled);
    // The stream is on the tap's sink (again): it plays what it records from now on. A tap
    // starts silenced, until the first stream comes. Never on the connection's thread.
    void resume();

    // While the tap's sink is suspended its playback is paused: run dry, it would keep its
    // devices running for nothing for as long as the application stays silent. Back from it,
    // the playback starts anew, without what it held from before. Never on the connection's
    // thread.
    void setIdle(bool idle);

    // The server stopped the recording because the program may not record.
    bool isCaptureRefused() const { return captureRefused_.load(std::memory_order_relaxed); }

private:
    struct Output {
        pa_stream* stream = nullptr;
        int channels = 2;
        std::vector<float> samples;
        // Written beyond the room the server gave, and still to write before it starts.
        std::size_t ahead = 0;
        std::size_t starting = 0;
    };

    static void readable(pa_stream* stream, size_t bytes, void* userdata);
    static void stateChanged(pa_stream* stream, void* userdata);
    static void underflow(pa_stream* stream, void* userdata);
    // One block of recorded frames; null data is a hole in the recording, played as silence.
    void process(const float* data, std::size_t frames);
    // The connection locked: drops what `output` holds, which starts as new.
    void restart(Output& output);
    // The connection locked: every output plays anew.
    void uncork();
    void waitUntilReady(pa_stream* stream);
    void disconnect();

    std::shared_ptr<PulseConnection> connection_;
    const AudioSystem::Render render_;
    const double rate_;
    pa_stream* record_ = nullptr;
    std::vector<Output> outputs_;
    // Made before the streams start, so the render path allocates nothing.
    std::vector<float> input_;
    std::vector<AudioSystem::Buffer> outputBuffers_;
    std::atomic<bool> captureRefused_{false};
    std::atomic<bool> silent_{true};
    // With the connection locked: the tap's sink is suspended (setIdle()).
    bool idle_ = false;
    bool stopped_ = false;
};

} // namespace vellomira
