// The sound server's guard (see PulseGuard): reads what to undo from standard input until it
// ends, then undoes the last complete list on the server and exits.
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/volume.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Stream {
    std::uint32_t index = PA_INVALID_INDEX;
    bool mute = false;
    std::string sink;
    pa_cvolume volume{};
};

struct Undo {
    std::vector<std::uint32_t> modules;
    std::vector<Stream> streams;
};

bool parse(const std::string& line, Undo& undo) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "module") {
        std::uint32_t index = PA_INVALID_INDEX;
        if (words >> index) {
            undo.modules.push_back(index);
            return true;
        }
        return false;
    }
    if (kind != "stream") {
        return false;
    }
    Stream stream;
    int mute = 0;
    unsigned channels = 0;
    if (!(words >> stream.index >> mute >> stream.sink >> channels) || channels == 0 ||
        channels > PA_CHANNELS_MAX) {
        return false;
    }
    stream.mute = mute != 0;
    stream.volume.channels = static_cast<std::uint8_t>(channels);
    for (unsigned i = 0; i < channels; ++i) {
        if (!(words >> stream.volume.values[i])) {
            return false;
        }
    }
    undo.streams.push_back(stream);
    return true;
}

bool isDone(pa_operation* operation) {
    return operation == nullptr || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
}

} // namespace

int main() {
    // Whatever happens to the program's terminal, the work is done first.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    Undo committed;
    Undo pending;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "commit") {
            committed = pending;
            pending = {};
        } else {
            parse(line, pending);
        }
    }
    if (committed.modules.empty() && committed.streams.empty()) {
        return 0;
    }

    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Vellomira");
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return 1;
    }
    // A server that does not answer within a few seconds has nothing left to put right.
    constexpr int stepMilliseconds = 20;
    int budget = 5000 / stepMilliseconds;
    const auto step = [&] {
        pa_mainloop_prepare(loop, stepMilliseconds * 1000);
        pa_mainloop_poll(loop);
        pa_mainloop_dispatch(loop);
        return --budget > 0;
    };
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || !step()) {
            return 1;
        }
    }

    // The streams go home first; unloading a sink then moves only what is still on it, to a
    // device of the server's choice.
    std::vector<pa_operation*> operations;
    for (const Stream& stream : committed.streams) {
        operations.push_back(pa_context_set_sink_input_volume(context, stream.index, &stream.volume,
                                                              nullptr, nullptr));
        operations.push_back(
            pa_context_set_sink_input_mute(context, stream.index, stream.mute, nullptr, nullptr));
        if (stream.sink != "-") {
            operations.push_back(pa_context_move_sink_input_by_name(
                context, stream.index, stream.sink.c_str(), nullptr, nullptr));
        }
    }
    for (const std::uint32_t module : committed.modules) {
        operations.push_back(pa_context_unload_module(context, module, nullptr, nullptr));
    }
    bool done = false;
    while (!done && PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        done = true;
        for (pa_operation* operation : operations) {
            done = done && isDone(operation);
        }
        if (!done && !step()) {
            break;
        }
    }
    for (pa_operation* operation : operations) {
        if (operation != nullptr) {
            pa_operation_unref(operation);
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return 0;
}
