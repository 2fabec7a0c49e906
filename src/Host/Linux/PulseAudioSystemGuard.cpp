#include "Host/Linux/PulseAudioSystemCore.h"

#include "Host/Linux/PulseUndoFile.h"

#include <QList>

#include <algorithm>
#include <chrono>

namespace vellomira {

using namespace pulse_core;

namespace {

// How long a start waits for the guard program to put back what an earlier run left: it
// connects and undoes within a moment; a server that does not answer gets no longer than this.
constexpr auto keptPatience = std::chrono::seconds(8);

} // namespace

// What the guard undoes should the program die, and what a run killed with its guard left.

void PulseAudioSystem::Core::guard() {
    QByteArray lines;
    for (const auto& [index, held] : held_) {
        const auto stream = std::find_if(streams.begin(), streams.end(),
                                         [&](const StreamEntry& s) { return s.index == index; });
        if (stream == streams.end()) {
            continue;
        }
        pa_cvolume volume = held.volume;
        if (volume.channels == 0) {
            pa_cvolume_reset(&volume, std::max<unsigned>(stream->volume.channels, 1));
        }
        const bool home = held.moved && !held.sink.isEmpty() && !isTapSink(held.sink);
        lines += "stream " + QByteArray::number(index) + ' ' +
                 QByteArray::number(held.bornHeld ? 0 : int(held.mute)) + ' ' +
                 (home ? held.sink : QByteArray("-")) + ' ' + QByteArray::number(volume.channels);
        for (unsigned i = 0; i < volume.channels; ++i) {
            lines += ' ' + QByteArray::number(volume.values[i]);
        }
        lines += '\n';
    }
    for (const auto& [key, remembered] : remembered_) {
        if (!remembered.known) {
            continue;
        }
        lines += "entry " + key.toHex();
        if (remembered.existed || remembered.own) {
            const pa_channel_map& map = remembered.own ? remembered.own->first : remembered.map;
            const pa_cvolume& volume = remembered.own ? remembered.own->second : remembered.volume;
            lines += ' ' + QByteArray::number(int(remembered.ownMute.value_or(remembered.mute))) +
                     ' ' + (remembered.device ? remembered.device->toHex() : QByteArray("-")) +
                     ' ' + QByteArray::number(volume.channels);
            for (unsigned i = 0; i < volume.channels; ++i) {
                lines += ' ' + QByteArray::number(int(map.map[i])) + ' ' +
                         QByteArray::number(volume.values[i]);
            }
        }
        lines += '\n';
    }
    for (const auto& [id, claim] : claims_) {
        if (claim.module != PA_INVALID_INDEX && !claim.lost) {
            lines += "module " + QByteArray::number(claim.module) + '\n';
        }
    }
    // For the kept file: a later start finds out whether the indices are still this server's.
    if (!lines.isEmpty()) {
        lines.prepend("server " + QByteArray::number(serverCookie_.load()) + '\n');
    }
    guard_.update(lines);
}

void PulseAudioSystem::Core::undoKept() {
    if (keptAt_.isEmpty() || guardProgram_.isEmpty()) {
        return;
    }
    const std::optional<QByteArray> content = PulseUndoFile::read(keptAt_);
    const std::optional<PulseUndoFile::Kept> kept =
        content ? PulseUndoFile::parse(*content) : std::nullopt;
    // Another program of ours still runs and holds what it names.
    if (kept && isRunningOwner(kept->owner)) {
        return;
    }
    if (kept) {
        QByteArray lines;
        {
            std::lock_guard lock(mutex);
            // The server restarted since: its streams and modules are others under the same
            // indices. What it saved for the applications' next streams outlived it.
            const bool sameServer = kept->server == serverCookie_.load();
            for (const QByteArray& line : kept->lines.split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                const quint32 index = words.size() > 1 ? words[1].toUInt() : PA_INVALID_INDEX;
                bool wanted = false;
                if (words[0] == "entry") {
                    wanted = true;
                } else if (words[0] == "stream") {
                    wanted = sameServer &&
                             std::any_of(streams.begin(), streams.end(),
                                         [&](const StreamEntry& s) { return s.index == index; });
                } else if (words[0] == "module") {
                    // Only the tap sinks of programs that are gone: one of another running
                    // program of ours is not this run's to unload.
                    wanted =
                        sameServer &&
                        std::any_of(sinks.begin(), sinks.end(), [&](const DeviceEntry& d) {
                            return d.module == index && d.isAggregate && !isRunningOwner(d.owner);
                        });
                }
                if (wanted) {
                    lines += line + '\n';
                }
            }
        }
        // The guard's own undoing, as if the earlier run's guard had lived to do it.
        PulseGuard::undo(guardProgram_, lines, keptPatience);
    }
    // Damaged, not ours, or done: the next start has nothing to put back.
    PulseUndoFile::remove(keptAt_);
}

} // namespace vellomira
