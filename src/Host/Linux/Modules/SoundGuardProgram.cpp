// The sound server's guard (see PulseGuard): reads what to undo from standard input until it
// ends, then undoes the last complete list on the server and exits.
//
//   vellomira-sound-guard [KEPT-FILE OWNER]
//
// Once it has undone everything, it removes KEPT-FILE (PulseUndoFile) if that still names OWNER,
// its program, so that no later start puts the same back again. Exits with 0 when it undid
// everything (or had nothing to undo).
#include <pulse/context.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/volume.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Stream {
    std::uint32_t index = PA_INVALID_INDEX;
    bool mute = false;
    std::string sink;
    pa_cvolume volume{};
};

// What the server had saved for an application's next streams; `existed` false: nothing, the
// name is removed.
struct Entry {
    std::string name;
    bool existed = false;
    bool mute = false;
    std::string device;
    bool hasDevice = false;
    pa_channel_map map{};
    pa_cvolume volume{};
};

struct Undo {
    std::vector<std::uint32_t> modules;
    std::vector<Stream> streams;
    std::vector<Entry> entries;
};

// Names and devices come in hexadecimal, so that spaces in them cannot split a line.
bool fromHex(const std::string& hex, std::string& text) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    text.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) {
            return false;
        }
        text += static_cast<char>(value);
    }
    return !text.empty();
}

bool parseEntry(std::istringstream& words, Undo& undo) {
    Entry entry;
    std::string hex;
    if (!(words >> hex) || !fromHex(hex, entry.name)) {
        return false;
    }
    int mute = 0;
    std::string device;
    unsigned channels = 0;
    if (!(words >> mute)) {
        undo.entries.push_back(entry);
        return true;
    }
    if (!(words >> device >> channels) || channels > PA_CHANNELS_MAX) {
        return false;
    }
    entry.existed = true;
    entry.mute = mute != 0;
    entry.hasDevice = device != "-";
    if (entry.hasDevice && !fromHex(device, entry.device)) {
        return false;
    }
    entry.map.channels = static_cast<std::uint8_t>(channels);
    entry.volume.channels = static_cast<std::uint8_t>(channels);
    for (unsigned i = 0; i < channels; ++i) {
        int position = 0;
        if (!(words >> position >> entry.volume.values[i])) {
            return false;
        }
        entry.map.map[i] = static_cast<pa_channel_position_t>(position);
    }
    undo.entries.push_back(entry);
    return true;
}

bool parse(const std::string& line, Undo& undo) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "entry") {
        return parseEntry(words, undo);
    }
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

// Removes the kept file at `path` if it is its program's: its second line names `owner`. A later
// program's file, written since, stays.
void removeKept(const char* path, const std::string& owner) {
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::string start;
    char buffer[256];
    ssize_t count = 0;
    while (start.size() < sizeof buffer && (count = read(fd, buffer, sizeof buffer)) != 0) {
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            break;
        }
        start.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    const std::size_t first = start.find('\n');
    const std::string line = "owner " + owner + "\n";
    if (first != std::string::npos && start.compare(first + 1, line.size(), line) == 0) {
        unlink(path);
    }
}

bool isDone(pa_operation* operation) {
    return operation == nullptr || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
}

} // namespace

int main(int argc, char** argv) {
    // Whatever happens to the program's terminal, the work is done first.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    pa_mainloop* loop = pa_mainloop_new();
    // A server that does not answer within a few seconds has nothing left to put right.
    constexpr int stepMilliseconds = 20;
    constexpr int budgetMilliseconds = 5000;
    int budget = 0;
    const auto step = [&] {
        pa_mainloop_prepare(loop, stepMilliseconds * 1000);
        pa_mainloop_poll(loop);
        pa_mainloop_dispatch(loop);
        return --budget > 0;
    };
    const auto connect = [&]() -> pa_context* {
        pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Vellomira");
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            pa_context_unref(context);
            return nullptr;
        }
        budget = budgetMilliseconds / stepMilliseconds;
        while (pa_context_get_state(context) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || !step()) {
                pa_context_disconnect(context);
                pa_context_unref(context);
                return nullptr;
            }
        }
        return context;
    };
    // Connected ahead: once the program is dead, only the work itself is left to do, not the
    // handshake with a server that may be busy.
    pa_context* context = connect();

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
    // The server may have dropped the connection meanwhile (it restarted): it is told first.
    if (context != nullptr) {
        pa_mainloop_iterate(loop, 0, nullptr);
        if (pa_context_get_state(context) != PA_CONTEXT_READY) {
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
    }
    const auto leave = [&](int status) {
        if (context != nullptr) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_mainloop_free(loop);
        return status;
    };
    if (committed.modules.empty() && committed.streams.empty() && committed.entries.empty()) {
        return leave(0);
    }
    if (context == nullptr) {
        context = connect();
    }
    if (context == nullptr) {
        return leave(1);
    }
    budget = budgetMilliseconds / stepMilliseconds;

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
    const auto finish = [&] {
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
        // Answered, each one: a server that went away meanwhile cancels what it did not answer,
        // and what it may not have done is left to the next start.
        bool answered = done;
        for (pa_operation* operation : operations) {
            answered = answered && operation != nullptr &&
                       pa_operation_get_state(operation) == PA_OPERATION_DONE;
            if (operation != nullptr) {
                pa_operation_unref(operation);
            }
        }
        operations.clear();
        return answered;
    };
    bool undone = finish();
    // Only once the streams are home: the server saves what they got back under their
    // applications' names too, and what it had saved before must have the last word.
    for (const Entry& entry : committed.entries) {
        if (!entry.existed) {
            const char* names[] = {entry.name.c_str(), nullptr};
            operations.push_back(pa_ext_stream_restore_delete(context, names, nullptr, nullptr));
            continue;
        }
        pa_ext_stream_restore_info info{};
        info.name = entry.name.c_str();
        info.channel_map = entry.map;
        info.volume = entry.volume;
        info.device = entry.hasDevice ? entry.device.c_str() : nullptr;
        info.mute = entry.mute ? 1 : 0;
        operations.push_back(
            pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &info, 1, 0, nullptr, nullptr));
    }
    undone = finish() && undone;
    if (!undone) {
        return leave(1);
    }
    if (argc >= 3) {
        removeKept(argv[1], argv[2]);
    }
    return leave(0);
}
