#include "Host/Linux/PulseAudioSystemCore.h"

#include "Host/AudioSystemError.h"

#include <algorithm>

namespace vellomira {

using namespace pulse_core;

// Claims of taps on the applications' streams.

// Claims begin (a tap opens, on the setup queue) and end (a tap stops, on the teardown queue)
// one at a time, each on a picture of the streams read once it has its turn, so after everything
// the one before sent. A claim that began while another on the same stream ended, both waiting
// for the server, could decide on a picture read before that end gave the stream back its own
// volume and mute: it took the level for the own volume and the mixer's mute for the stream's
// own, and the next picture's own volume for one set elsewhere, which stays: the application
// played at its own volume under its level. A mixer switched off and on again at once (a screen
// asleep for a moment) does that, its old taps stopping while the new ones open. The turn is
// waited for with the connection lent to its thread, as the server's answers are: a thread that
// waits for the server with the turn must not keep the answers from coming.
class PulseAudioSystem::Core::ClaimTurn {
public:
    ClaimTurn(Core& core, PulseConnection& connection) : core_(core), connection_(connection) {
        // A lost server ends every claim: its turns no longer matter.
        held_ = connection_.waitFor([this] { return !core_.claimChanging_; });
        if (held_) {
            core_.claimChanging_ = true;
        }
    }
    ~ClaimTurn() {
        if (held_) {
            core_.claimChanging_ = false;
            connection_.signal();
        }
    }
    ClaimTurn(const ClaimTurn&) = delete;
    ClaimTurn& operator=(const ClaimTurn&) = delete;

private:
    Core& core_;
    PulseConnection& connection_;
    bool held_ = false;
};

void PulseAudioSystem::Core::applyClaims(pa_context* context, const std::set<qint32>* pids,
                                         bool born, bool settling, Sent& sent) {
    for (const StreamEntry& stream : streams) {
        if (pids != nullptr && !pids->contains(stream.pid)) {
            continue;
        }
        const bool claimed = std::any_of(claims_.begin(), claims_.end(), [&](const auto& claim) {
            return claim.second.holds(stream.pid, stream.index);
        });
        if (claimed || held_.contains(stream.index)) {
            applyTo(context, stream, born, settling, sent);
        }
    }
}

float PulseAudioSystem::Core::carriedFactor(const Claim* claim) {
    return claim == nullptr || claim->gain <= 0 ? 1 : streamGain(*claim);
}

bool PulseAudioSystem::Core::mutesStreams(const Claim* claim) {
    return claim != nullptr && claim->gain <= 0;
}

void PulseAudioSystem::Core::applyTo(pa_context* context, const StreamEntry& stream, bool born,
                                     bool settling, Sent& sent) {
    // The newest claim on a stream decides; one whose sink is gone only until a new tap takes
    // the stream.
    const Claim* newest = nullptr;
    const Claim* lost = nullptr;
    quint64 newestID = 0;
    for (const auto& [id, claim] : claims_) {
        if (!claim.holds(stream.pid, stream.index)) {
            continue;
        }
        if (claim.lost) {
            lost = &claim;
        } else {
            newest = &claim;
            newestID = id;
        }
    }
    const Claim* acting = newest != nullptr ? newest : lost;
    const std::optional<QByteArray> current = sinkName(stream.sink);
    const auto found = held_.find(stream.index);
    if (acting == nullptr && found == held_.end()) {
        return;
    }
    if (acting != nullptr) {
        remember(context, stream);
    }
    const auto savedEntry =
        stream.restoreKey.isEmpty() ? remembered_.end() : remembered_.find(stream.restoreKey);
    Remembered* saved = savedEntry != remembered_.end() ? &savedEntry->second : nullptr;
    const float factor = carriedFactor(acting);
    // Someone else set a volume or mute on it, which the server saved for the application's next
    // streams too.
    bool changedElsewhere = false;
    if (found == held_.end()) {
        Held held;
        // A stream found on a tap's sink (a leftover) belongs on the default output.
        held.sink =
            current && !isTapSink(*current) ? *current : defaultSink.value_or(QString()).toUtf8();
        held.followsDefault = defaultSink && held.sink == defaultSink->toUtf8();
        held.volume = stream.volume;
        held.mute = stream.mute;
        const auto scaled =
            stream.restoreKey.isEmpty() ? scaled_.end() : scaled_.find(stream.restoreKey);
        const bool restored =
            scaled != scaled_.end() && sameVolume(stream.volume, scaled->second.volume);
        if (restored) {
            restoredFrom(held, stream, scaled->second);
        }
        held.bornHeld = born && !restored;
        held_.emplace(stream.index, held);
    } else {
        Held& held = found->second;
        if (stream.volumeWritable &&
            isSetElsewhere(held.sentVolumes, stream.volume, pictureAfter_, held.volume)) {
            // The application or the user set it, from what they saw: the stream keeps it, and
            // its own volume is what makes it with the factor it carries.
            held.volume = ownVolume(stream.volume, factor, held.volume);
            held.kept = stream.volume;
            held.keptFactor = factor;
            // As if sent just before the picture was read: it shows it.
            held.sentVolumes.insert(held.sentVolumes.begin(),
                                    SentVolume{stream.volume, pictureAfter_});
            if (saved != nullptr) {
                saved->own = std::pair(stream.map, held.volume);
            }
            changedElsewhere = true;
        }
        // A mute is judged only on a picture read after the last one sent.
        const bool muteShown = !held.sentMute || pictureAfter_ >= held.sentMuteNumber;
        if (muteShown && stream.mute != held.sentMute.value_or(held.mute)) {
            // The user's (or the application's): it stays, and outlasts the claims.
            held.mute = stream.mute;
            held.bornHeld = false;
            held.sentMute = stream.mute;
            held.sentMuteNumber = pictureAfter_;
            if (saved != nullptr) {
                saved->ownMute = stream.mute;
            }
            changedElsewhere = true;
        }
    }
    Held& held = held_.at(stream.index);
    const auto originExists = [&] {
        return !held.sink.isEmpty() &&
               std::any_of(sinks.begin(), sinks.end(), [&](const DeviceEntry& s) {
                   return !s.isAggregate && s.device.uid.toUtf8() == held.sink;
               });
    };

    if (newest != nullptr && newest->streams != nullptr && current == newest->sink) {
        sent.resumed.insert(newest->streams);
    }
    // Found away from the device its claim gave it, after it had arrived there.
    if (held.sentSink && current == held.sentSink) {
        held.arrived = true;
    } else if (newest != nullptr && current && held.sentSink && held.arrived &&
               held.judged != current) {
        held.judged = current;
        if (newest->streams != nullptr && *held.sentSink == newest->sink) {
            // The tap still holds tens of milliseconds of it on their way to its devices: on
            // the device it was moved to they would sound together with it, twice as loud.
            sent.silenced.insert(newest->streams);
        }
        if (isTapSink(*current)) {
            // Onto a tap's sink, which is no device of the user's: it would play at another
            // application's level. Its claim takes it back.
            held.sentSink.reset();
            held.left.reset();
        } else {
            sent.checks.push_back(
                MoveCheck{stream.index, stream.pid, newestID, *held.sentSink, *current});
        }
    }

    // Where it plays: where someone else put it while the claim they took it from is the
    // newest, else the newest claim's device, else the one it came from once a claim moved it,
    // else wherever the server plays it.
    std::optional<QByteArray> sink;
    if (newest != nullptr && held.left == newestID) {
        // Left where it is.
    } else if (newest != nullptr && !newest->sink.isEmpty()) {
        sink = newest->sink;
    } else if (held.moved) {
        sink = originExists() ? std::optional(held.sink)
                              : (current && isTapSink(*current)
                                     ? std::optional(defaultSink.value_or(QString()).toUtf8())
                                     : std::nullopt);
    } else if (held.followsDefault && current && *current != held.sink && originExists()) {
        // A move of ours pinned it where it plays, a device that was the default for a while:
        // the server keeps it there, and it follows the default by our moves instead.
        const auto pinned = pins_.find(stream.index);
        if (pinned != pins_.end() && pinned->second == *current) {
            sink = held.sink;
        }
    }

    // Its own volume and mute, the factor it carries on that volume: a volume set elsewhere
    // stays until it is to carry another.
    if (held.kept && held.keptFactor != factor) {
        held.kept.reset();
    }
    pa_cvolume volume = held.volume;
    if (volume.channels == 0) {
        pa_cvolume_reset(&volume, std::max<unsigned>(stream.volume.channels, 1));
    }
    if (held.kept) {
        volume = *held.kept;
    } else if (factor != 1) {
        // The gain is a linear factor, as the server's software volumes multiply; each channel
        // keeps its share.
        pa_sw_cvolume_multiply_scalar(&volume, &volume, pa_sw_volume_from_linear(double(factor)));
    }
    const bool mute = (held.bornHeld ? false : held.mute) || mutesStreams(acting);

    if (sink && !sink->isEmpty() && current == sink && held.sentSink != sink) {
        // Already where the claim wants it: as good as moved there.
        held.sentSink = sink;
        held.arrived = true;
        held.judged.reset();
    }
    if (sink && !sink->isEmpty() && current != sink && (settling || held.sentSink != sink)) {
        sent.moves.emplace_back(stream.index, *sink);
        pin(stream.index, *sink);
        // Off an older claim's tap, to a device or to a newer tap's sink: what the older tap
        // took of it would sound together with it wherever both play. A newer tap on the same
        // device (one made again as another of its devices went) hears the stream a few tens of
        // milliseconds after the move, sooner than the older one plays out what it holds on a
        // busy machine, and whatever gain it starts at, its ramp has run its course on the
        // silence it heard before.
        for (const auto& [id, claim] : claims_) {
            if (claim.streams != nullptr && claim.sink == *sink) {
                sent.resumed.insert(claim.streams);
            } else if (claim.streams != nullptr && claim.tapSink == stream.sink) {
                sent.silenced.insert(claim.streams);
            }
        }
        held.sentSink = sink;
        held.arrived = false;
        held.judged.reset();
    }
    if (sink) {
        held.moved = *sink != held.sink;
    }
    // A mute goes before the volume it brings back, an unmute after the volume it lowers: the
    // stream is never heard louder in between.
    const bool muteChanged = settling ? mute != stream.mute || held.sentMute.value_or(mute) != mute
                                      : held.sentMute.value_or(stream.mute) != mute;
    const auto sendMute = [&] {
        sent.others.push_back(
            pa_context_set_sink_input_mute(context, stream.index, mute, nullptr, nullptr));
        held.sentMute = mute;
        held.sentMuteNumber = ++volumesSent_;
    };
    if (muteChanged && mute) {
        sendMute();
    }
    const std::optional<pa_cvolume> lastSent =
        held.sentVolumes.empty() ? std::nullopt : std::optional(held.sentVolumes.back().volume);
    const bool volumeChanged = settling ? !pa_cvolume_equal(&volume, &stream.volume) ||
                                              (lastSent && !pa_cvolume_equal(&volume, &*lastSent))
                               : !lastSent ? !pa_cvolume_equal(&volume, &stream.volume)
                                           : !pa_cvolume_equal(&volume, &*lastSent);
    if (stream.volumeWritable && volumeChanged) {
        sent.others.push_back(
            pa_context_set_sink_input_volume(context, stream.index, &volume, nullptr, nullptr));
        // Every answer lets go of those it is past, so this only bounds the memory of a stream
        // whose answers stopped coming; it is far above what a slider dragged while a read is
        // under way sends, since a volume forgotten before the server showed it would be taken
        // for one set elsewhere.
        constexpr std::size_t keptVolumes = 256;
        if (held.sentVolumes.size() >= keptVolumes) {
            held.sentVolumes.erase(held.sentVolumes.begin());
        }
        held.sentVolumes.push_back(SentVolume{volume, ++volumesSent_});
    }
    if (muteChanged && !mute) {
        sendMute();
    }
    held.shown = stream.volumeWritable ? volume : stream.volume;
    held.shownMute = mute;
    held.shownGain = mutesStreams(acting) ? 0 : factor;
    // One let go keeps what the claims last had the server save for its application until the
    // server has taken its own volume back: a server that ends first saves that, and the next
    // start must tell it from the application's own.
    if (acting != nullptr && !stream.restoreKey.isEmpty() &&
        (changedElsewhere || muteChanged || (stream.volumeWritable && volumeChanged))) {
        scaled_[stream.restoreKey] =
            Scaled{held.shown, held.volume, held.shownGain, held.bornHeld ? false : held.mute};
    }
    if (acting == nullptr) {
        // Back on a device the user chose, any pin is theirs.
        if (!held.followsDefault) {
            pins_.erase(stream.index);
        }
        held_.erase(stream.index);
    }
}

void PulseAudioSystem::Core::pin(quint32 stream, const QByteArray& sink) {
    if (defaultSink && sink == defaultSink->toUtf8()) {
        pins_.erase(stream);
    } else {
        pins_[stream] = sink;
    }
}

void PulseAudioSystem::Core::followDefault(pa_context* context, Sent& sent) {
    if (!defaultSink) {
        return;
    }
    const QByteArray now = defaultSink->toUtf8();
    bool followed = false;
    for (auto& [index, held] : held_) {
        if (held.followsDefault) {
            held.sink = now;
            followed = true;
        }
    }
    // The server moved the streams nobody pinned; a pinned one that follows the default is
    // sent after it by us: held, as its claims say, else at once.
    std::set<qint32> pinned;
    for (const StreamEntry& stream : streams) {
        const auto found = pins_.find(stream.index);
        if (found == pins_.end() || found->second == now ||
            sinkName(stream.sink) != found->second) {
            continue;
        }
        if (held_.contains(stream.index)) {
            pinned.insert(stream.pid);
        } else {
            sent.moves.emplace_back(stream.index, now);
            pins_.erase(found);
        }
    }
    if (!pinned.empty()) {
        applyClaims(context, &pinned, true, false, sent);
    }
    // Should the program die now, the guard too puts them on the new default.
    if (followed) {
        guard();
    }
}

void PulseAudioSystem::Core::sendToDefault(pa_context* context, const std::vector<qint32>& pids) {
    Sent sent;
    {
        std::lock_guard lock(mutex);
        if (!defaultSink) {
            return;
        }
        const QByteArray now = defaultSink->toUtf8();
        for (const StreamEntry& stream : streams) {
            if (std::find(pids.begin(), pids.end(), stream.pid) == pids.end()) {
                continue;
            }
            // What the claims put back when they end names no device either.
            if (const auto saved = remembered_.find(stream.restoreKey);
                saved != remembered_.end()) {
                saved->second.device.reset();
            }
            pins_.erase(stream.index);
            const Claim* newest = nullptr;
            for (const auto& [id, claim] : claims_) {
                if (claim.holds(stream.pid, stream.index) && !claim.lost) {
                    newest = &claim;
                }
            }
            if (const auto held = held_.find(stream.index); held != held_.end()) {
                held->second.sink = now;
                held->second.followsDefault = true;
            }
            // A claim that plays it to a device of its own keeps it until it ends, and then
            // gives it back to the default output.
            if (newest != nullptr && !newest->sink.isEmpty()) {
                continue;
            }
            // Moved there, the server lets go of the device it kept the stream on and saved for
            // its application: it follows the default from now on. One already there is left
            // alone.
            if (sinkName(stream.sink) != now) {
                sent.moves.emplace_back(stream.index, now);
            }
        }
        guard();
    }
    sendMoves(context, sent);
}

quint64 PulseAudioSystem::Core::beginClaim(PulseConnection& connection, Claim claim) {
    pa_context* context = connection.context();
    quint64 id = 0;
    quint64 generation = 0;
    bool moved = false;
    bool unplayed = false;
    {
        const ClaimTurn turn(*this, connection);
        // Moves are decided on what the server shows now, not on a picture a moment old.
        connection.wait(readStreams(context));
        Sent sent;
        {
            std::lock_guard lock(mutex);
            generation = claimGeneration_;
            id = nextClaim_++;
            const std::set<qint32> pids = claim.pids;
            claims_.emplace(id, std::move(claim));
            applyClaims(context, &pids, false, true, sent);
            unplayed = rememberUnplayed(context, id);
            guard();
        }
        // A stream the server may not move (the application asked so) stays where it plays:
        // the level does not act on it, and the server says so in its answer to the move.
        // Volumes and mutes are only sent: the server applies them in order, before anything
        // later.
        moved = waitForMoves(connection, sent);
        release(sent.others);
        if (moved && unplayed) {
            // Once the server told what it saved for the processes that play nothing now, their
            // next streams are to start at the claim's level: the application may play again
            // before any reading finds it.
            connection.wait(readStreams(context));
            std::vector<pa_operation*> written;
            {
                std::lock_guard lock(mutex);
                holdSaved(context, id, written);
                guard();
            }
            for (pa_operation* operation : written) {
                connection.wait(operation);
            }
        }
    }
    if (!moved) {
        endClaim(connection, generation, id);
        throw AudioSystemError(AudioSystemError::Kind::failed, "the server refused a move");
    }
    return id;
}

void PulseAudioSystem::Core::endClaim(PulseConnection& connection, quint64 generation, quint64 id) {
    endClaims(connection, generation, [id](quint64 claim, const Claim&) { return claim == id; });
}

void PulseAudioSystem::Core::endClaims(PulseConnection& connection, quint64 generation,
                                       const std::function<bool(quint64, const Claim&)>& ending) {
    pa_context* context = connection.context();
    const ClaimTurn turn(*this, connection);
    // Also answers every read of saved entries sent before it.
    connection.wait(readStreams(context));
    Sent sent;
    std::vector<std::pair<QByteArray, Remembered>> released;
    {
        std::lock_guard lock(mutex);
        if (generation != claimGeneration_) {
            return;
        }
        std::set<qint32> pids;
        const auto ended = std::erase_if(claims_, [&](const auto& claim) {
            if (!ending(claim.first, claim.second)) {
                return false;
            }
            pids.insert(claim.second.pids.begin(), claim.second.pids.end());
            return true;
        });
        if (ended == 0) {
            return;
        }
        applyClaims(context, &pids, false, true, sent);
        released = letGo();
        guard();
    }
    waitForMoves(connection, sent);
    // Waited for: the host may be let go right after, and what is only sent could then be
    // lost with the connection, leaving the stream at the claim's volume.
    for (pa_operation* operation : sent.others) {
        connection.wait(operation);
    }
    // Only now: the server saves what the streams just got back under their names too, and
    // what it had saved before must have the last word.
    std::vector<bool> taken;
    for (const auto& [key, remembered] : released) {
        taken.push_back(connection.wait(putBack(context, key, remembered)));
    }
    std::lock_guard lock(mutex);
    settle(released, taken, true);
}

void PulseAudioSystem::Core::restoredFrom(Held& held, const StreamEntry& stream,
                                          const Scaled& scaled) {
    // Under the mixer's mute the streams carried their own volume, which is what the server
    // gave this one, or, where it saved none, what the application asked for.
    held.volume = scaled.gain > 0 ? scaled.own : stream.volume;
    // As if sent before the picture was read: it shows them.
    held.sentVolumes.push_back(SentVolume{stream.volume, 0});
    held.sentMute = stream.mute;
    held.sentMuteNumber = 0;
    // A mute of the mixer's was saved with the volume: none of the stream's own.
    if (scaled.gain <= 0 && stream.mute) {
        held.mute = scaled.ownMute;
    }
}

void PulseAudioSystem::Core::setClaimGain(quint64 generation, quint64 id, float gain) {
    const Connected now = current();
    if (!now.connection || now.generation != generation) {
        return;
    }
    PulseConnection::Lock loopLock(*now.connection);
    Sent sent;
    {
        std::lock_guard lock(mutex);
        const auto found = claims_.find(id);
        if (generation != claimGeneration_ || found == claims_.end()) {
            return;
        }
        found->second.gain = gain;
        const std::set<qint32> pids = found->second.pids;
        applyClaims(now.connection->context(), &pids, true, false, sent);
        holdSaved(now.connection->context(), id, sent.others);
        guard();
    }
    sendMoves(now.connection->context(), sent);
    release(sent.others);
}

bool PulseAudioSystem::isSetElsewhere(std::vector<SentVolume>& sent, const pa_cvolume& shown,
                                      quint64 readAfter, const pa_cvolume& own) {
    // The same volume may have been sent more than once (a level, a mute that keeps the own
    // volume, the level again): which one the read shows is told by when it was asked for.
    const auto later = std::find_if(sent.begin(), sent.end(),
                                    [&](const SentVolume& s) { return s.number > readAfter; });
    if (later == sent.begin()) {
        return !sameVolume(shown, own);
    }
    const auto last = std::prev(later);
    if (sameVolume(last->volume, shown)) {
        // What was sent before it is past.
        sent.erase(sent.begin(), last);
        return false;
    }
    // The server is past all those sent before the read: someone else's came after them.
    sent.erase(sent.begin(), later);
    return true;
}

pa_cvolume PulseAudioSystem::ownVolume(const pa_cvolume& shown, float factor,
                                       const pa_cvolume& before) {
    if (factor <= 0 || factor == 1) {
        return shown;
    }
    pa_cvolume own;
    pa_sw_cvolume_divide_scalar(&own, &shown, pa_sw_volume_from_linear(double(factor)));
    // Never louder than the server's normal volume, unless it was already: a level that ends
    // makes no application louder than anyone set it.
    const pa_volume_t cap =
        std::max<pa_volume_t>(PA_VOLUME_NORM, before.channels > 0 ? pa_cvolume_max(&before) : 0);
    if (pa_cvolume_max(&own) > cap) {
        pa_cvolume_scale(&own, cap);
    }
    return own;
}

} // namespace vellomira
