// A stand-in for an application that plays sound: it plays a sine tone (or a click train) to
// the sound server until told to quit, as a process of its own, so that the server's streams
// carry its process id. Commands on standard input, one a line: "cork" and "uncork" pause and
// resume every stream, "open" opens one more stream, at 1.5 times the frequency, so that what
// it plays can be told apart, "close" ends every stream (the next one opened is a first one
// again, as when a player stops and plays anew); "quit" ends. It prints "ready" once its
// first stream plays.
//
//   ToneApp --name NAME [--id APPLICATION-ID] [--frequency HZ] [--amplitude A] [--device SINK]
//           [--click-period S] [--dont-move 1] [--buffer S]
//
// With --dont-move its streams ask the server never to move them, as some applications do.
// --buffer is how much sound it keeps queued at the server, 40 ms unless given: a media player
// keeps far more, and rides out a busy machine that a short buffer would not.
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double rate = 48000;

struct Options {
    std::string name = "Tono";
    // The desktop-entry id a desktop application gives the server; none when empty.
    std::string id;
    double frequency = 1000;
    double amplitude = 0.5;
    std::string device;
    // Zero: a steady tone. Otherwise a burst of 2 ms every so many seconds, silence between.
    double clickPeriod = 0;
    bool dontMove = false;
    double buffer = 0.04;
};

struct App {
    Options options;
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::vector<pa_stream*> streams;
    // Every stream plays the same signal from its own start.
    std::vector<unsigned long long> positions;
    std::vector<double> frequencies;
    bool announced = false;
    std::string line;
};

float sample(const Options& options, double frequency, unsigned long long frame) {
    const double t = double(frame) / rate;
    if (options.clickPeriod > 0) {
        const auto period = static_cast<unsigned long long>(options.clickPeriod * rate);
        if (frame % period >= static_cast<unsigned long long>(0.002 * rate)) {
            return 0.0f;
        }
    }
    return static_cast<float>(options.amplitude * std::sin(2 * M_PI * frequency * t));
}

void writable(pa_stream* stream, size_t bytes, void* userdata) {
    auto* app = static_cast<App*>(userdata);
    std::size_t which = 0;
    while (app->streams[which] != stream) {
        ++which;
    }
    const std::size_t frames = bytes / (2 * sizeof(float));
    std::vector<float> buffer(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const float value = sample(app->options, app->frequencies[which], app->positions[which]++);
        buffer[2 * i] = value;
        buffer[2 * i + 1] = value;
    }
    pa_stream_write(stream, buffer.data(), buffer.size() * sizeof(float), nullptr, 0,
                    PA_SEEK_RELATIVE);
}

void streamState(pa_stream* stream, void* userdata) {
    auto* app = static_cast<App*>(userdata);
    if (pa_stream_get_state(stream) == PA_STREAM_READY && !app->announced) {
        app->announced = true;
        std::printf("ready\n");
        std::fflush(stdout);
    } else if (pa_stream_get_state(stream) == PA_STREAM_FAILED) {
        std::fprintf(stderr, "stream failed\n");
        pa_mainloop_quit(app->loop, 1);
    }
}

void openStream(App& app) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate), 2};
    pa_stream* stream = pa_stream_new(app.context, app.options.name.c_str(), &spec, nullptr);
    app.streams.push_back(stream);
    app.positions.push_back(0);
    app.frequencies.push_back(app.streams.size() == 1 ? app.options.frequency
                                                      : app.options.frequency * 1.5);
    pa_stream_set_state_callback(stream, &streamState, &app);
    pa_stream_set_write_callback(stream, &writable, &app);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(app.options.buffer * rate) * 2 * sizeof(float);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    pa_stream_connect_playback(
        stream, app.options.device.empty() ? nullptr : app.options.device.c_str(), &attributes,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                       (app.options.dontMove ? PA_STREAM_DONT_MOVE : 0)),
        nullptr, nullptr);
}

void command(App& app, const std::string& text) {
    if (text == "quit") {
        pa_mainloop_quit(app.loop, 0);
    } else if (text == "cork" || text == "uncork") {
        for (pa_stream* stream : app.streams) {
            pa_operation* operation = pa_stream_cork(stream, text == "cork", nullptr, nullptr);
            if (operation != nullptr) {
                pa_operation_unref(operation);
            }
        }
    } else if (text == "open") {
        openStream(app);
    } else if (text == "close") {
        for (pa_stream* stream : app.streams) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        app.streams.clear();
        app.positions.clear();
        app.frequencies.clear();
    }
}

void input(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* userdata) {
    auto* app = static_cast<App*>(userdata);
    char buffer[256];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) {
        // The test ended without saying so.
        pa_mainloop_quit(app->loop, 0);
        return;
    }
    for (ssize_t i = 0; i < count; ++i) {
        if (buffer[i] == '\n') {
            command(*app, app->line);
            app->line.clear();
        } else {
            app->line += buffer[i];
        }
    }
}

void contextState(pa_context* context, void* userdata) {
    auto* app = static_cast<App*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        openStream(*app);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        std::fprintf(stderr, "no sound server\n");
        pa_mainloop_quit(app->loop, 1);
        break;
    default:
        break;
    }
}

} // namespace

int main(int argc, char** argv) {
    App app;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--name") {
            app.options.name = value;
        } else if (key == "--id") {
            app.options.id = value;
        } else if (key == "--frequency") {
            app.options.frequency = std::atof(value);
        } else if (key == "--amplitude") {
            app.options.amplitude = std::atof(value);
        } else if (key == "--device") {
            app.options.device = value;
        } else if (key == "--click-period") {
            app.options.clickPeriod = std::atof(value);
        } else if (key == "--dont-move") {
            app.options.dontMove = std::atoi(value) != 0;
        } else if (key == "--buffer") {
            app.options.buffer = std::atof(value);
        }
    }
    // Its sound reaches the server through the socket, not through shared memory. PulseAudio 16
    // aborts now and then when a client that handed it shared memory ends while a recording of
    // the sink's monitor (the tests listen to every sink) still holds the client's last blocks:
    // it takes the memory back on one thread while the sink's thread frees one of those blocks.
    // The streams the mixer sees and acts on are the same either way.
    setenv("PULSE_CLIENTCONFIG", VELLOMIRA_SOCKET_ONLY_CLIENT_CONFIG, 1);
    app.loop = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(app.loop);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, app.options.name.c_str());
    if (!app.options.id.empty()) {
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, app.options.id.c_str());
    }
    app.context = pa_context_new_with_proplist(api, app.options.name.c_str(), properties);
    pa_proplist_free(properties);
    pa_context_set_state_callback(app.context, &contextState, &app);
    pa_context_connect(app.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    api->io_new(api, STDIN_FILENO, PA_IO_EVENT_INPUT, &input, &app);
    int result = 0;
    pa_mainloop_run(app.loop, &result);
    for (pa_stream* stream : app.streams) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    pa_context_set_state_callback(app.context, nullptr, nullptr);
    pa_context_disconnect(app.context);
    pa_context_unref(app.context);
    pa_mainloop_free(app.loop);
    return result;
}
