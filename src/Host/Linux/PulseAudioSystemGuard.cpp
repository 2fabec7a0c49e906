#include "Host/Linux/PulseAudioSystemCore.h"

#include "Host/Linux/PulseUndoFile.h"

#include <algorithm>

namespace vellomira {

using namespace pulse_core;

namespace {

QByteArray gainText(float gain) {
    // As many digits as tell a float apart: a later start compares it with a gain made anew.
    return QByteArray::number(double(gain), 'g', 9);
}

void appendVolumes(QByteArray& line, const pa_cvolume& volume) {
    line += ' ' + QByteArray::number(volume.channels);
    for (unsigned i = 0; i < volume.channels; ++i) {
        line += ' ' + QByteArray::number(volume.values[i]);
    }
}

pa_cvolume keptVolume(const PulseUndoFile::Volumes& values) {
    pa_cvolume volume{};
    volume.channels = quint8(std::min<std::size_t>(values.size(), PA_CHANNELS_MAX));
    std::copy_n(values.begin(), volume.channels, volume.values);
    return volume;
}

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
                 (home ? held.sink : QByteArray("-"));
        appendVolumes(lines, volume);
        // Whose it is and what it shows by the claims' doing: a later start takes over only a
        // stream that is still that application's, and tells a change made since by someone else.
        lines += "\nheld " + QByteArray::number(index) + ' ' + QByteArray::number(stream->pid) +
                 ' ' +
                 (stream->restoreKey.isEmpty() ? QByteArray("-") : stream->restoreKey.toHex()) +
                 ' ' + QByteArray::number(int(held.shownMute)) + ' ' + gainText(held.shownGain);
        appendVolumes(lines, held.shown.channels > 0 ? held.shown : stream->volume);
        lines += '\n';
    }
    // Those being put back too: until the server has taken them, they are still to undo.
    std::map<QByteArray, const Remembered*> entries;
    for (const auto& [key, remembered] : puttingBack_) {
        entries.emplace(key, &remembered);
    }
    for (const auto& [key, remembered] : remembered_) {
        if (remembered.known) {
            entries.insert_or_assign(key, &remembered);
        }
    }
    for (const auto& [key, entry] : entries) {
        const Remembered& remembered = *entry;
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
        // What the server saves there now is the claims': a later start tells it apart from
        // what someone saved since, and a stream it restores from it.
        const auto scaled = scaled_.find(key);
        if (scaled != scaled_.end() && scaled->second.volume.channels > 0 &&
            scaled->second.volume.channels == scaled->second.own.channels) {
            const Scaled& last = scaled->second;
            lines += "scaled " + key.toHex() + ' ' + gainText(last.gain) + ' ' +
                     QByteArray::number(int(last.ownMute)) + ' ' +
                     QByteArray::number(last.volume.channels);
            for (unsigned i = 0; i < last.volume.channels; ++i) {
                lines += ' ' + QByteArray::number(last.volume.values[i]) + ' ' +
                         QByteArray::number(last.own.values[i]);
            }
            lines += '\n';
        }
    }
    for (const auto& [id, claim] : claims_) {
        if (claim.module != PA_INVALID_INDEX && !claim.lost) {
            lines += "module " + QByteArray::number(claim.module) + '\n';
        }
    }
    for (const quint32 module : keptModules_) {
        lines += "module " + QByteArray::number(module) + '\n';
    }
    // For the kept file: a later start finds out whether the indices are still this server's.
    if (!lines.isEmpty()) {
        lines.prepend("server " + QByteArray::number(serverCookie_.load()) + '\n');
    }
    guard_.update(lines);
}

void PulseAudioSystem::Core::takeOverKept() {
    if (keptAt_.isEmpty()) {
        return;
    }
    const std::optional<QByteArray> content = PulseUndoFile::read(keptAt_);
    const std::optional<PulseUndoFile::Kept> kept =
        content ? PulseUndoFile::parse(*content) : std::nullopt;
    // Another program of ours still runs and holds what it names.
    if (kept && isRunningOwner(kept->owner)) {
        return;
    }
    bool taken = false;
    const Connected now = current();
    if (kept && now.connection) {
        PulseConnection& connection = *now.connection;
        PulseConnection::Lock loopLock(connection);
        const std::map<QByteArray, Remembered> saved =
            kept->entries.empty() ? std::map<QByteArray, Remembered>() : readSaved(connection);
        Sent sent;
        {
            std::lock_guard lock(mutex);
            taken = takeOver(connection.context(), *kept, saved, sent);
            guard();
        }
        sendMoves(connection.context(), sent);
        release(sent.others);
    }
    // Damaged, not ours, or nothing of it stands any more: the next start has nothing to take
    // over. Otherwise the file holds this run's list now.
    if (!taken) {
        PulseUndoFile::remove(keptAt_);
    }
}

bool PulseAudioSystem::Core::takeOver(pa_context* context, const PulseUndoFile::Kept& kept,
                                      const std::map<QByteArray, Remembered>& saved, Sent& sent) {
    // The server restarted since: its streams and modules are others under the same indices.
    // What it saved for the applications' next streams outlived it.
    const bool sameServer = kept.server == serverCookie_.load();
    struct Taken {
        const StreamEntry* stream;
        Held held;
        float gain;
    };
    std::vector<Taken> taken;
    const auto isTaken = [&](quint32 index) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const Taken& t) { return t.stream->index == index; });
    };
    // Taken where it is, as it is: a kept claim sends nothing it does not show already.
    const auto take = [&](const StreamEntry& stream, Held held, float gain) {
        const std::optional<QByteArray> current = sinkName(stream.sink);
        if (current && isTapSink(*current)) {
            // On the earlier run's sink, silent: it leaves only for a tap's sink or its home.
            held.moved = true;
        }
        held.kept = stream.volume;
        held.keptFactor = gain > 0 ? gain : 1;
        held.sentVolumes = {SentVolume{stream.volume, 0}};
        held.sentMute = stream.mute;
        held.sentMuteNumber = 0;
        held.sentSink = current;
        held.arrived = current.has_value();
        taken.push_back(Taken{&stream, std::move(held), gain});
    };
    const auto streamWith = [&](quint32 index) -> const StreamEntry* {
        const auto found = std::find_if(streams.begin(), streams.end(),
                                        [&](const StreamEntry& s) { return s.index == index; });
        return found != streams.end() ? &*found : nullptr;
    };
    const auto homeOf = [&](const StreamEntry& stream) {
        const std::optional<QByteArray> current = sinkName(stream.sink);
        return current && !isTapSink(*current) ? *current
                                               : defaultSink.value_or(QString()).toUtf8();
    };

    // The streams it held that are still those of the same application: a line that names
    // another application's stream, or a stream of another server, is none of this run's.
    std::set<QByteArray> keys;
    std::map<quint32, std::pair<bool, bool>> changed;
    for (const PulseUndoFile::Stream& line :
         sameServer ? kept.streams : std::vector<PulseUndoFile::Stream>()) {
        const StreamEntry* stream = streamWith(line.index);
        if (stream == nullptr || stream->pid != line.pid || stream->restoreKey != line.key ||
            stream->pid == ownPID_ || isTaken(line.index)) {
            continue;
        }
        Held held;
        held.sink = !line.home.isEmpty() ? line.home : homeOf(*stream);
        held.moved = !line.home.isEmpty();
        held.volume = keptVolume(line.volume);
        held.mute = line.mute;
        // A volume or mute set on it elsewhere since stays as it was set, as one set while a
        // level holds does, and its own volume follows from it.
        const float factor = line.gain > 0 ? line.gain : 1;
        const bool volumeSet =
            stream->volumeWritable && !sameVolume(stream->volume, keptVolume(line.shown));
        if (volumeSet) {
            held.volume = ownVolume(stream->volume, factor, held.volume);
        }
        const bool muteSet = stream->mute != line.shownMute;
        if (muteSet) {
            held.mute = stream->mute;
        }
        changed[line.index] = {volumeSet, muteSet};
        take(*stream, std::move(held), line.gain);
        if (!line.key.isEmpty()) {
            keys.insert(line.key);
        }
    }

    // The names it had the server save under that still hold what it saved, or that a stream
    // it held is saved under: another application's, or one saved anew since, is left alone.
    std::map<QByteArray, const PulseUndoFile::Entry*> entries;
    for (const PulseUndoFile::Entry& line : kept.entries) {
        const auto now = saved.find(line.key);
        // The mixer's mute alone saves no volume where none was saved: the mute is all of it.
        const bool stillScaled =
            line.scaled && now != saved.end() &&
            (now->second.volume.channels == 0
                 ? line.scaled->gain <= 0 && now->second.mute
                 : sameVolume(now->second.volume, keptVolume(line.scaled->volume)));
        if (keys.contains(line.key) || stillScaled) {
            entries.emplace(line.key, &line);
        }
    }
    for (const auto& [key, line] : entries) {
        if (line->scaled) {
            scaled_[key] = Scaled{keptVolume(line->scaled->volume), keptVolume(line->scaled->own),
                                  line->scaled->gain, line->scaled->ownMute};
        }
    }

    // An application started again since got what the server saved of its level: its streams
    // carry that level as those it held did. Under the mixer's mute that is the mute, whatever
    // volume the server gave them.
    for (const StreamEntry& stream : streams) {
        const auto scaled =
            stream.restoreKey.isEmpty() ? scaled_.end() : scaled_.find(stream.restoreKey);
        if (stream.pid == ownPID_ || isTaken(stream.index) || scaled == scaled_.end() ||
            !entries.contains(stream.restoreKey) ||
            !(sameVolume(stream.volume, scaled->second.volume) ||
              (scaled->second.gain <= 0 && stream.mute))) {
            continue;
        }
        Held held;
        held.sink = homeOf(stream);
        held.volume = stream.volume;
        held.mute = stream.mute;
        restoredFrom(held, stream, scaled->second);
        take(stream, std::move(held), scaled->second.gain);
    }

    for (const quint32 module : sameServer ? kept.modules : std::vector<quint32>()) {
        const bool itsSink = std::any_of(sinks.begin(), sinks.end(), [&](const DeviceEntry& d) {
            return d.module == module && d.isAggregate && d.owner == kept.owner;
        });
        if (itsSink) {
            keptModules_.push_back(module);
        }
    }
    if (taken.empty() && entries.empty() && keptModules_.empty()) {
        return false;
    }

    // A claim for each stream, and one that holds the names until the taps made since hold them.
    Claim names;
    names.kept = true;
    names.only.emplace();
    const quint64 namesClaim = nextClaim_++;
    claims_.emplace(namesClaim, std::move(names));
    for (const auto& [key, line] : entries) {
        Remembered remembered;
        remembered.known = true;
        if (line->saved) {
            remembered.existed = true;
            remembered.mute = line->saved->mute;
            if (!line->saved->device.isEmpty()) {
                remembered.device = line->saved->device;
            }
            const std::size_t channels =
                std::min<std::size_t>(line->saved->channels.size(), PA_CHANNELS_MAX);
            remembered.map.channels = quint8(channels);
            remembered.volume.channels = quint8(channels);
            for (std::size_t i = 0; i < channels; ++i) {
                remembered.map.map[i] = pa_channel_position_t(line->saved->channels[i].first);
                remembered.volume.values[i] = line->saved->channels[i].second;
            }
        }
        remembered.claims.insert(namesClaim);
        remembered_.insert_or_assign(key, std::move(remembered));
    }
    std::set<qint32> pids;
    for (Taken& t : taken) {
        const StreamEntry& stream = *t.stream;
        if (!stream.restoreKey.isEmpty() && !remembered_.contains(stream.restoreKey)) {
            // What the server saves there now is the earlier run's doing: once let go, the
            // stream's own volume and mute are what it would have saved.
            Remembered remembered;
            remembered.known = true;
            remembered.own = std::pair(stream.map, t.held.volume);
            remembered.ownMute = t.held.mute;
            remembered.claims.insert(namesClaim);
            remembered_.emplace(stream.restoreKey, std::move(remembered));
        }
        Claim claim;
        claim.kept = true;
        claim.pids = {stream.pid};
        claim.only = std::set<quint32>{stream.index};
        claim.gain = t.gain;
        const quint64 id = nextClaim_++;
        claims_.emplace(id, std::move(claim));
        t.held.left = id;
        pids.insert(stream.pid);
        // What was set elsewhere is what the server saves for the application's next start,
        // as the running program would have saved it.
        const auto [volumeSet, muteSet] = changed[stream.index];
        const auto remembered = remembered_.find(stream.restoreKey);
        if (remembered != remembered_.end() && volumeSet) {
            remembered->second.own = std::pair(stream.map, t.held.volume);
            scaled_[stream.restoreKey] = Scaled{stream.volume, t.held.volume, t.gain, t.held.mute};
        }
        if (remembered != remembered_.end() && muteSet) {
            remembered->second.ownMute = stream.mute;
        }
        held_.insert_or_assign(stream.index, std::move(t.held));
    }
    applyClaims(context, &pids, false, false, sent);
    return true;
}

void PulseAudioSystem::Core::releaseKept(PulseConnection& connection) {
    quint64 generation = 0;
    {
        std::lock_guard lock(mutex);
        const bool holds = std::any_of(claims_.begin(), claims_.end(),
                                       [](const auto& claim) { return claim.second.kept; });
        if (!holds && keptModules_.empty()) {
            return;
        }
        generation = claimGeneration_;
    }
    endClaims(connection, generation, [](quint64, const Claim& claim) { return claim.kept; });
    std::vector<quint32> modules;
    {
        std::lock_guard lock(mutex);
        modules = keptModules_;
    }
    // Only once their streams are elsewhere: the server would move them to a device of its
    // choice, where they would be heard without their level.
    for (const quint32 module : modules) {
        unloadModule(connection, generation, module);
    }
    std::lock_guard lock(mutex);
    std::erase_if(keptModules_, [&](quint32 module) {
        return std::find(modules.begin(), modules.end(), module) != modules.end();
    });
    guard();
}

bool PulseAudioSystem::Core::isKeptModule(quint32 module) const {
    std::lock_guard lock(mutex);
    return std::find(keptModules_.begin(), keptModules_.end(), module) != keptModules_.end();
}

} // namespace vellomira
