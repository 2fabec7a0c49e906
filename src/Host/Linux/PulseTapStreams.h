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
// the render function and plays what the render wrote to each output device. It has a
// connection and a thread of its own (the design's "app.vellomira.volume.io"), so one tap's
// audio never waits for another's nor for the program's requests to the server.
class PulseTapStreams {
public:
    // Buffering. The recording arrives in blocks of `recordFragment`; the playback starts once
    // `playbackStart` worth is queued and keeps about that much queued, so a late block does not
    // run the device dry; a device whose clock runs slower than the tap's loses what would queue
    // beyond `targetLatency`, so the delay cannot grow. The server asks for more playback in
    // steps of `playbackRequest`. Every block and every request wakes the tap's thread: blocks
    // much shorter than these cost more processor time than the rest of the tap together.
    static constexpr double recordFragment = 0.010;
    static constexpr double playbackStart = 0.015;
    static constexpr double playbackRequest = 0.010;
    static constexpr double targetLatency = 0.040;

    // Connects and starts the streams. Throws AudioSystemError: permissionDenied when the
    // server refuses to record, failed otherwise.
    // `outputs` name their devices by sink name (the device UID).
    PulseTapStreams(const QByteArray& monitorSource,
                    const std::vector<AudioSystem::TapOutput>& outputs, double sampleRate,
                    const QString& tapName, AudioSystem::Render render);
    ~PulseTapStreams();
    PulseTapStreams(const PulseTapStreams&) = delete;
    PulseTapStreams& operator=(const PulseTapStreams&) = delete;

    // Disconnects every stream and ends the thread; when it returns the render function is not
    // running and is never called again. Idempotent.
    void stop();

    // The server stopped the recording because the program may not record.
    bool isCaptureRefused() const { return captureRefused_.load(std::memory_order_relaxed); }

private:
    struct Output {
        pa_stream* stream = nullptr;
        int channels = 2;
        std::vector<float> samples;
    };

    static void readable(pa_stream* stream, size_t bytes, void* userdata);
    static void stateChanged(pa_stream* stream, void* userdata);
    // One block of recorded frames; null data is a hole in the recording, played as silence.
    void process(const float* data, std::size_t frames);
    void waitUntilReady(pa_stream* stream);
    void disconnect();

    std::unique_ptr<PulseConnection> connection_;
    const AudioSystem::Render render_;
    pa_stream* record_ = nullptr;
    std::vector<Output> outputs_;
    // Made before the streams start, so the render path allocates nothing.
    std::vector<float> input_;
    std::vector<AudioSystem::Buffer> outputBuffers_;
    std::atomic<bool> captureRefused_{false};
    bool stopped_ = false;
};

} // namespace vellomira
