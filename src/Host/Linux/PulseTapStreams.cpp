#include "Host/Linux/PulseTapStreams.h"

#include "Host/AudioSystemError.h"
#include "Host/Linux/PulseConnection.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vellomira {

namespace {

// Frames handed to the render function at most at once; longer recorded blocks take several
// calls.
constexpr std::size_t blockFrames = 4096;

std::uint32_t bytesFor(double seconds, double sampleRate, int channels) {
    return static_cast<std::uint32_t>(seconds * sampleRate) * static_cast<std::uint32_t>(channels) *
           sizeof(float);
}

[[noreturn]] void fail(int error, const std::string& what) {
    const auto kind = error == PA_ERR_ACCESS ? AudioSystemError::Kind::permissionDenied
                                             : AudioSystemError::Kind::failed;
    throw AudioSystemError(kind, what + ": " + pa_strerror(error));
}

pa_sample_spec floatSpec(double sampleRate, int channels) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<std::uint32_t>(sampleRate);
    spec.channels = static_cast<std::uint8_t>(channels);
    return spec;
}

} // namespace

PulseTapStreams::PulseTapStreams(std::shared_ptr<PulseConnection> connection,
                                 const QByteArray& monitorSource,
                                 const std::vector<AudioSystem::TapOutput>& outputs,
                                 double sampleRate, const QString& tapName,
                                 AudioSystem::Render render)
    : connection_(std::move(connection)), render_(std::move(render)), rate_(sampleRate) {
    if (!connection_) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no sound server");
    }
    if (sampleRate <= 0 || sampleRate > PA_RATE_MAX || outputs.empty()) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no rate or no output");
    }

    input_.assign(blockFrames * 2, 0.0f);
    const QByteArray name = tapName.toUtf8();
    PulseConnection::Lock lock(*connection_);
    if (!connection_->isReady()) {
        throw AudioSystemError(AudioSystemError::Kind::failed, "no sound server");
    }
    try {
        const pa_sample_spec recordSpec = floatSpec(sampleRate, 2);
        pa_channel_map stereo;
        pa_channel_map_init_stereo(&stereo);
        record_ = pa_stream_new(connection_->context(), name.constData(), &recordSpec, &stereo);
        if (record_ == nullptr) {
            fail(connection_->lastError(), "record stream");
        }
        pa_stream_set_state_callback(record_, &PulseTapStreams::stateChanged, this);

        for (const AudioSystem::TapOutput& output : outputs) {
            if (output.channels < 1 || output.channels > int(PA_CHANNELS_MAX)) {
                throw AudioSystemError(AudioSystemError::Kind::failed, "bad channel count");
            }
            const pa_sample_spec spec = floatSpec(sampleRate, output.channels);
            pa_channel_map map;
            pa_channel_map_init_extend(&map, static_cast<unsigned>(output.channels),
                                       PA_CHANNEL_MAP_DEFAULT);
            Output entry;
            entry.channels = output.channels;
            entry.samples.assign(blockFrames * static_cast<std::size_t>(output.channels), 0.0f);
            entry.stream = pa_stream_new(connection_->context(), name.constData(), &spec, &map);
            if (entry.stream == nullptr) {
                fail(connection_->lastError(), "playback stream");
            }
            pa_stream_set_state_callback(entry.stream, &PulseTapStreams::stateChanged, this);
            entry.starting = bytesFor(playbackStart, sampleRate, output.channels);
            pa_stream_set_underflow_callback(entry.stream, &PulseTapStreams::underflow, this);
            outputs_.push_back(std::move(entry));
        }
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            Output& output = outputs_[i];
            outputBuffers_.push_back(AudioSystem::Buffer{
                static_cast<std::uint32_t>(output.channels), 0, output.samples.data()});
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<std::uint32_t>(-1);
            attributes.tlength = bytesFor(targetLatency, sampleRate, output.channels);
            attributes.prebuf = bytesFor(playbackStart, sampleRate, output.channels);
            attributes.minreq = bytesFor(playbackRequest, sampleRate, output.channels);
            attributes.fragsize = static_cast<std::uint32_t>(-1);
            // Full volume whatever the server remembers for streams of this program: the render
            // function sets the level.
            pa_cvolume volume;
            pa_cvolume_reset(&volume, static_cast<unsigned>(output.channels));
            const QByteArray device = outputs[i].uid.toUtf8();
            // Each stream belongs to its device. The server would move it with the default
            // output: there it would sound together with the tap's stream for that device, or
            // with the tap made for the new default, while this device fell silent. A tap that
            // follows the default is made again there instead.
            // Corked until the application's stream comes to the tap's sink (resume()): started
            // on the silence before it, the playback had its 25 ms queued when the stream moved
            // in, and the recording, held up for a moment by the move, ran it dry as the sound
            // arrived; the device then waited for 25 ms more. Started on the moved stream's
            // sound, the playback has its 25 ms once the sound is there.
            if (pa_stream_connect_playback(output.stream, device.constData(), &attributes,
                                           static_cast<pa_stream_flags_t>(
                                               PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED |
                                               PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE),
                                           &volume, nullptr) < 0) {
                fail(connection_->lastError(), "playback to " + device.toStdString());
            }
            waitUntilReady(output.stream);
        }

        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.fragsize = bytesFor(recordFragment, sampleRate, 2);
        pa_stream_set_read_callback(record_, &PulseTapStreams::readable, this);
        // The recording belongs to this sink: were the server to move it, the tap would play
        // some other device's sound.
        if (pa_stream_connect_record(record_, monitorSource.constData(), &attributes,
                                     static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                                    PA_STREAM_DONT_MOVE)) < 0) {
            fail(connection_->lastError(), "recording of " + monitorSource.toStdString());
        }
        waitUntilReady(record_);
    } catch (...) {
        disconnect();
        throw;
    }
}

PulseTapStreams::~PulseTapStreams() {
    stop();
}

void PulseTapStreams::waitUntilReady(pa_stream* stream) {
    connection_->waitFor([stream] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; });
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        fail(connection_->lastError(), "stream");
    }
}

void PulseTapStreams::stateChanged(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseTapStreams*>(userdata);
    if (stream == self->record_ && pa_stream_get_state(stream) == PA_STREAM_FAILED &&
        pa_context_errno(pa_stream_get_context(stream)) == PA_ERR_ACCESS) {
        self->captureRefused_.store(true, std::memory_order_relaxed);
    }
    self->connection_->signal();
}

void PulseTapStreams::underflow(pa_stream* stream, void* userdata) {
    // Run dry, it waits for `playbackStart` again before it plays on.
    auto* self = static_cast<PulseTapStreams*>(userdata);
    for (Output& output : self->outputs_) {
        if (output.stream == stream) {
            output.starting = bytesFor(playbackStart, self->rate_, output.channels);
        }
    }
}

void PulseTapStreams::readable(pa_stream* stream, size_t, void* userdata) {
    auto* self = static_cast<PulseTapStreams*>(userdata);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        self->process(static_cast<const float*>(data), bytes / (2 * sizeof(float)));
        pa_stream_drop(stream);
    }
}

void PulseTapStreams::process(const float* data, std::size_t frames) {
    while (frames > 0) {
        const std::size_t count = std::min(frames, blockFrames);
        if (data != nullptr) {
            std::memcpy(input_.data(), data, count * 2 * sizeof(float));
            data += count * 2;
        } else {
            std::fill_n(input_.begin(), count * 2, 0.0f);
        }
        const AudioSystem::Buffer input{2, static_cast<std::uint32_t>(count * 2 * sizeof(float)),
                                        input_.data()};
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            outputBuffers_[i].byteSize = static_cast<std::uint32_t>(
                count * static_cast<std::size_t>(outputs_[i].channels) * sizeof(float));
        }
        render_(std::span<const AudioSystem::Buffer>(&input, 1), outputBuffers_);

        for (Output& output : outputs_) {
            if (silent_.load(std::memory_order_relaxed)) {
                // Starts anew once resumed.
                output.ahead = 0;
                output.starting = bytesFor(playbackStart, rate_, output.channels);
                continue;
            }
            if (pa_stream_get_state(output.stream) != PA_STREAM_READY) {
                continue;
            }
            const std::size_t frameBytes =
                static_cast<std::size_t>(output.channels) * sizeof(float);
            const std::size_t room = pa_stream_writable_size(output.stream);
            if (room == static_cast<std::size_t>(-1)) {
                continue;
            }
            // The server asks for more from its main thread, which a busy machine may hold up
            // while the device goes on playing: the room is then stale, and the sound dropped
            // for want of it would be a gap. So up to `aheadLimit` may go beyond it. Room again
            // means the server has caught up with everything written.
            if (room > 0) {
                output.ahead = 0;
            }
            const std::size_t slack = bytesFor(aheadLimit, rate_, output.channels);
            std::size_t allowed = room + (slack > output.ahead ? slack - output.ahead : 0);
            // What is queued when the playback starts is its delay for as long as it plays:
            // no more than `playbackStart`, whatever came in at once.
            if (output.starting > 0) {
                allowed = std::min(allowed, output.starting);
            }
            const std::size_t bytes = std::min(count * frameBytes, allowed - allowed % frameBytes);
            if (output.starting > 0) {
                output.starting -= std::min(output.starting, bytes);
            }
            if (bytes > room) {
                output.ahead += bytes - room;
            }
            if (bytes > 0) {
                pa_stream_write(output.stream, output.samples.data(), bytes, nullptr, 0,
                                PA_SEEK_RELATIVE);
            }
        }
        frames -= count;
    }
}

void PulseTapStreams::disconnect() {
    std::vector<pa_stream*> streams;
    if (record_ != nullptr) {
        streams.push_back(std::exchange(record_, nullptr));
    }
    for (Output& output : outputs_) {
        if (output.stream != nullptr) {
            streams.push_back(std::exchange(output.stream, nullptr));
        }
    }
    // Those the server was asked to let go; a stream it never took needs no answer.
    std::vector<pa_stream*> leaving;
    for (pa_stream* stream : streams) {
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (PA_STREAM_IS_GOOD(state) && state != PA_STREAM_UNCONNECTED &&
            pa_stream_disconnect(stream) == 0) {
            leaving.push_back(stream);
        }
    }
    // Gone once the server says so: the connection is shared and may send late, and the tap's
    // sink must not be unloaded under a recording the server still feeds.
    connection_->waitFor([&] {
        return std::none_of(leaving.begin(), leaving.end(), [](pa_stream* stream) {
            return PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
        });
    });
    for (pa_stream* stream : streams) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
    }
}

void PulseTapStreams::silence(bool settled) {
    // Before the lock: no block handled after it is written.
    if (silent_.exchange(true, std::memory_order_relaxed) || !connection_) {
        return;
    }
    PulseConnection::Lock lock(*connection_);
    std::vector<pa_operation*> sent;
    for (Output& output : outputs_) {
        if (output.stream == nullptr || pa_stream_get_state(output.stream) != PA_STREAM_READY) {
            continue;
        }
        sent.push_back(pa_stream_flush(output.stream, nullptr, nullptr));
        sent.push_back(pa_stream_cork(output.stream, 1, nullptr, nullptr));
        output.ahead = 0;
        output.starting = bytesFor(playbackStart, rate_, output.channels);
    }
    // Until the server has them, the device plays on what the tap queued, together with the
    // stream where it moved.
    connection_->hurry();
    for (pa_operation* operation : sent) {
        if (settled) {
            connection_->wait(operation);
        } else if (operation != nullptr) {
            pa_operation_unref(operation);
        }
    }
}

void PulseTapStreams::resume() {
    if (!silent_.exchange(false, std::memory_order_relaxed) || !connection_) {
        return;
    }
    PulseConnection::Lock lock(*connection_);
    // A suspended sink's tap stays corked until the sink wakes.
    if (!idle_) {
        uncork();
    }
}

void PulseTapStreams::setIdle(bool idle) {
    if (!connection_) {
        return;
    }
    PulseConnection::Lock lock(*connection_);
    idle_ = idle;
    if (!idle) {
        // A silenced tap stays corked until it resumes.
        if (!silent_.load(std::memory_order_relaxed)) {
            uncork();
        }
        return;
    }
    for (Output& output : outputs_) {
        if (output.stream == nullptr || pa_stream_get_state(output.stream) != PA_STREAM_READY) {
            continue;
        }
        if (pa_operation* corking = pa_stream_cork(output.stream, 1, nullptr, nullptr)) {
            pa_operation_unref(corking);
        }
    }
}

void PulseTapStreams::uncork() {
    for (Output& output : outputs_) {
        if (output.stream == nullptr || pa_stream_get_state(output.stream) != PA_STREAM_READY) {
            continue;
        }
        restart(output);
        if (pa_operation* uncorking = pa_stream_cork(output.stream, 0, nullptr, nullptr)) {
            pa_operation_unref(uncorking);
        }
    }
}

void PulseTapStreams::restart(Output& output) {
    if (pa_operation* flushing = pa_stream_flush(output.stream, nullptr, nullptr)) {
        pa_operation_unref(flushing);
    }
    output.ahead = 0;
    output.starting = bytesFor(playbackStart, rate_, output.channels);
}

void PulseTapStreams::stop() {
    if (stopped_ || !connection_) {
        return;
    }
    stopped_ = true;
    {
        // The callbacks run with this lock held, and the wait for the server lends it to them
        // only while no audio callback remains: once it is ours, none is running, and with the
        // streams gone none comes again.
        PulseConnection::Lock lock(*connection_);
        disconnect();
    }
    connection_.reset();
}

} // namespace vellomira
