#include "Host/Linux/PulseAudioSystemCore.h"

#include <cstring>

namespace vellomira {

using namespace pulse_core;

// What the server saves for an application's next streams: read before a claim changes it, put
// back once none holds it; and the one it keeps for event sounds.

namespace {

constexpr const char* eventRoleEntry = "sink-input-by-media-role:event";

} // namespace

void PulseAudioSystem::Core::remember(pa_context* context, const StreamEntry& stream) {
    if (stream.restoreKey.isEmpty()) {
        return;
    }
    std::set<quint64> holding;
    for (const auto& [id, claim] : claims_) {
        if (claim.holds(stream.pid, stream.index)) {
            holding.insert(id);
        }
    }
    rememberName(context, stream.restoreKey, holding);
}

void PulseAudioSystem::Core::rememberNames() {
    for (const StreamEntry& stream : streams) {
        if (stream.restoreKey.isEmpty() || stream.pid == 0) {
            continue;
        }
        const auto [names, added] = namesOfProcess_.try_emplace(stream.pid);
        names->second.insert(stream.restoreKey);
        if (added) {
            namedProcesses_.push_back(stream.pid);
        }
    }
    // Far more than the sounds an application plays within the minute the panel lists it after.
    constexpr std::size_t kept = 512;
    for (std::size_t turns = namedProcesses_.size(); namesOfProcess_.size() > kept && turns > 0;
         --turns) {
        const qint32 oldest = namedProcesses_.front();
        namedProcesses_.pop_front();
        if (std::any_of(streams.begin(), streams.end(),
                        [oldest](const StreamEntry& s) { return s.pid == oldest; })) {
            namedProcesses_.push_back(oldest);
        } else {
            namesOfProcess_.erase(oldest);
        }
    }
}

bool PulseAudioSystem::Core::rememberUnplayed(pa_context* context, quint64 id) {
    const auto claim = claims_.find(id);
    if (claim == claims_.end()) {
        return false;
    }
    bool any = false;
    for (const qint32 pid : claim->second.pids) {
        const auto names = namesOfProcess_.find(pid);
        if (names == namesOfProcess_.end() ||
            std::any_of(streams.begin(), streams.end(),
                        [pid](const StreamEntry& s) { return s.pid == pid; })) {
            continue;
        }
        for (const QByteArray& key : names->second) {
            rememberName(context, key, {id});
            any = true;
        }
    }
    return any;
}

void PulseAudioSystem::Core::rememberName(pa_context* context, const QByteArray& key,
                                          const std::set<quint64>& holding) {
    auto [found, added] = remembered_.try_emplace(key);
    Remembered& remembered = found->second;
    remembered.claims.insert(holding.begin(), holding.end());
    remembered.released = false;
    if (!added) {
        return;
    }
    // Sent before anything of the claims is: the server answers it from what it had saved
    // before any of their changes.
    if (pa_operation* read = pa_ext_stream_restore_read(context, &Core::rememberedRead, this)) {
        rememberReads_.push_back(++lastRememberRead_);
        remembered.askedIn = lastRememberRead_;
        pa_operation_unref(read);
    }
}

void PulseAudioSystem::Core::rememberedRead(pa_context* context,
                                            const pa_ext_stream_restore_info* info, int eol,
                                            void* userdata) {
    auto* self = static_cast<Core*>(userdata);
    if (eol == 0) {
        if (info != nullptr && info->name != nullptr) {
            self->readingRemembered_[QByteArray(info->name)] = rememberedOf(*info);
        }
        return;
    }
    std::vector<std::pair<QByteArray, Remembered>> released;
    {
        std::lock_guard lock(self->mutex);
        if (self->rememberReads_.empty()) {
            self->readingRemembered_.clear();
            return;
        }
        const quint64 read = self->rememberReads_.front();
        self->rememberReads_.pop_front();
        const std::map<QByteArray, Remembered> entries =
            std::exchange(self->readingRemembered_, {});
        for (auto it = self->remembered_.begin(); it != self->remembered_.end();) {
            Remembered& remembered = it->second;
            if (remembered.known || remembered.askedIn > read) {
                ++it;
                continue;
            }
            // A server that saves nothing answers with an error: nothing is put back.
            if (eol < 0) {
                it = remembered.released ? self->remembered_.erase(it) : std::next(it);
                continue;
            }
            const auto entry = entries.find(it->first);
            if (entry != entries.end()) {
                remembered.existed = true;
                remembered.map = entry->second.map;
                remembered.volume = entry->second.volume;
                remembered.device = entry->second.device;
                remembered.mute = entry->second.mute;
            }
            remembered.known = true;
            if (remembered.released) {
                released.emplace_back(it->first, remembered);
                it = self->remembered_.erase(it);
            } else {
                ++it;
            }
        }
        self->guard();
    }
    for (const auto& [key, remembered] : released) {
        release({putBack(context, key, remembered)});
    }
    std::lock_guard lock(self->mutex);
    for (const auto& [key, remembered] : released) {
        self->scaled_.erase(key);
    }
}

void PulseAudioSystem::Core::holdSaved(pa_context* context, quint64 id,
                                       std::vector<pa_operation*>& sent) {
    const auto found = claims_.find(id);
    if (found == claims_.end()) {
        return;
    }
    const Claim& claim = found->second;
    for (const auto& [key, remembered] : remembered_) {
        // Every application's event sounds share the alert volume's entry, which is the user's
        // to set: it follows only the streams that play.
        if (!remembered.known || !remembered.claims.contains(id) || key == eventRoleEntry) {
            continue;
        }
        // The newest claim on the name decides, as on a stream.
        const auto newest =
            std::find_if(remembered.claims.rbegin(), remembered.claims.rend(), [&](quint64 c) {
                const auto other = claims_.find(c);
                return other != claims_.end() && !other->second.lost;
            });
        if (newest == remembered.claims.rend() || *newest != id) {
            continue;
        }
        const bool playing = std::any_of(streams.begin(), streams.end(), [&](const auto& s) {
            return s.restoreKey == key && held_.contains(s.index);
        });
        if (playing) {
            continue;
        }
        // The own volume is that of the application's last stream, or what the server would
        // have given its next one without the mixer.
        pa_cvolume own{};
        bool ownMute = false;
        const auto scaled = scaled_.find(key);
        if (scaled != scaled_.end() && scaled->second.own.channels > 0) {
            own = scaled->second.own;
            ownMute = scaled->second.ownMute;
        } else if (remembered.own) {
            own = remembered.own->second;
            ownMute = remembered.ownMute.value_or(remembered.mute);
        } else if (remembered.existed && remembered.volume.channels > 0) {
            own = remembered.volume;
            ownMute = remembered.ownMute.value_or(remembered.mute);
        } else {
            pa_cvolume_reset(&own, 2);
            ownMute = remembered.ownMute.value_or(false);
        }
        const bool mutes = mutesStreams(&claim);
        const float factor = carriedFactor(&claim);
        pa_cvolume volume = own;
        if (factor != 1) {
            pa_sw_cvolume_multiply_scalar(&volume, &own, pa_sw_volume_from_linear(double(factor)));
        }
        const float gain = mutes ? 0 : factor;
        if (scaled != scaled_.end() && pa_cvolume_equal(&scaled->second.volume, &volume) &&
            scaled->second.gain == gain && scaled->second.ownMute == ownMute) {
            continue;
        }
        pa_channel_map map{};
        if (remembered.own && remembered.own->first.channels == own.channels) {
            map = remembered.own->first;
        } else if (remembered.existed && remembered.map.channels == own.channels) {
            map = remembered.map;
        } else if (pa_channel_map_init_auto(&map, own.channels, PA_CHANNEL_MAP_DEFAULT) ==
                   nullptr) {
            pa_channel_map_init_extend(&map, own.channels, PA_CHANNEL_MAP_DEFAULT);
        }
        pa_ext_stream_restore_info entry{};
        entry.name = key.constData();
        entry.channel_map = map;
        entry.volume = volume;
        entry.device = !claim.sink.isEmpty() ? claim.sink.constData()
                       : remembered.device   ? remembered.device->constData()
                                             : nullptr;
        entry.mute = ownMute || mutes;
        // Not applied to streams: none of the claims' plays under the name.
        sent.push_back(pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &entry, 1, 0,
                                                   nullptr, nullptr));
        // As the claims' own doing on a stream: the next stream restored from it is told apart
        // from one whose application asked for that volume.
        scaled_[key] = Scaled{volume, own, gain, ownMute};
    }
}

PulseAudioSystem::Core::Remembered
PulseAudioSystem::Core::rememberedOf(const pa_ext_stream_restore_info& info) {
    Remembered entry;
    entry.existed = true;
    entry.map = info.channel_map;
    entry.volume = info.volume;
    if (info.device != nullptr && *info.device != '\0') {
        entry.device = QByteArray(info.device);
    }
    entry.mute = info.mute != 0;
    return entry;
}

std::map<QByteArray, PulseAudioSystem::Core::Remembered>
PulseAudioSystem::Core::readSaved(PulseConnection& connection) {
    std::map<QByteArray, Remembered> saved;
    connection.wait(pa_ext_stream_restore_read(
        connection.context(),
        [](pa_context*, const pa_ext_stream_restore_info* info, int eol, void* userdata) {
            if (eol == 0 && info != nullptr && info->name != nullptr) {
                (*static_cast<std::map<QByteArray, Remembered>*>(userdata))[info->name] =
                    rememberedOf(*info);
            }
        },
        &saved));
    return saved;
}

std::vector<std::pair<QByteArray, PulseAudioSystem::Core::Remembered>>
PulseAudioSystem::Core::letGo() {
    std::vector<std::pair<QByteArray, Remembered>> result;
    for (auto it = remembered_.begin(); it != remembered_.end();) {
        Remembered& remembered = it->second;
        std::erase_if(remembered.claims, [&](quint64 id) { return !claims_.contains(id); });
        if (!remembered.claims.empty()) {
            ++it;
            continue;
        }
        if (remembered.known) {
            result.emplace_back(it->first, remembered);
            puttingBack_.insert_or_assign(it->first, remembered);
            it = remembered_.erase(it);
            continue;
        }
        const bool asked = !rememberReads_.empty() && rememberReads_.back() >= remembered.askedIn;
        if (asked) {
            remembered.released = true;
            ++it;
        } else {
            it = remembered_.erase(it);
        }
    }
    return result;
}

void PulseAudioSystem::Core::settle(const std::vector<std::pair<QByteArray, Remembered>>& released,
                                    const std::vector<bool>& taken, bool forgetScaled) {
    for (std::size_t i = 0; i < released.size(); ++i) {
        const auto& [key, remembered] = released[i];
        puttingBack_.erase(key);
        if (taken[i]) {
            if (forgetScaled) {
                scaled_.erase(key);
            }
            continue;
        }
        // A claim that took the name meanwhile read what the server saves now, which is still
        // the mixer's doing: what goes back is this.
        Remembered again = remembered;
        again.claims.clear();
        const auto [found, added] = remembered_.try_emplace(key, again);
        if (!added) {
            again.claims = found->second.claims;
            found->second = again;
        }
    }
    guard();
}

pa_operation* PulseAudioSystem::Core::putBack(pa_context* context, const QByteArray& key,
                                              const Remembered& remembered) {
    if (!remembered.existed && !remembered.own) {
        const char* names[] = {key.constData(), nullptr};
        return pa_ext_stream_restore_delete(context, names, nullptr, nullptr);
    }
    pa_ext_stream_restore_info entry{};
    entry.name = key.constData();
    entry.channel_map = remembered.own ? remembered.own->first : remembered.map;
    entry.volume = remembered.own ? remembered.own->second : remembered.volume;
    entry.device = remembered.device ? remembered.device->constData() : nullptr;
    entry.mute = remembered.ownMute.value_or(remembered.mute);
    // Not applied to the streams playing now: they got their own back already.
    return pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &entry, 1, 0, nullptr, nullptr);
}

namespace {

struct EventRole {
    bool found = false;
    pa_channel_map map{};
    pa_cvolume volume{};
    QByteArray device;
    bool hasDevice = false;
    bool mute = false;
};

void eventRoleRead(pa_context*, const pa_ext_stream_restore_info* info, int eol, void* userdata) {
    auto* role = static_cast<EventRole*>(userdata);
    if (eol != 0 || info == nullptr || std::strcmp(info->name, eventRoleEntry) != 0) {
        return;
    }
    role->found = true;
    role->map = info->channel_map;
    role->volume = info->volume;
    role->hasDevice = info->device != nullptr;
    role->device = info->device != nullptr ? info->device : "";
    role->mute = info->mute != 0;
}

} // namespace

std::optional<int> PulseAudioSystem::alertVolume() {
    const Core::Connected current = core_->current();
    if (!current.connection) {
        return std::nullopt;
    }
    EventRole role;
    PulseConnection::Lock lock(*current.connection);
    if (!current.connection->wait(
            pa_ext_stream_restore_read(current.connection->context(), &eventRoleRead, &role))) {
        return std::nullopt;
    }
    // With no entry, or one that keeps no volume, event sounds play at the full level.
    if (!role.found || role.volume.channels == 0) {
        return 100;
    }
    return static_cast<int>(
        std::lround(100.0 * double(pa_cvolume_max(&role.volume)) / double(PA_VOLUME_NORM)));
}

void PulseAudioSystem::setAlertVolume(int percent) {
    const Core::Connected current = core_->current();
    if (!current.connection) {
        return;
    }
    const auto level = static_cast<pa_volume_t>(
        std::lround(std::clamp(percent, 0, 100) / 100.0 * double(PA_VOLUME_NORM)));
    EventRole role;
    PulseConnection::Lock lock(*current.connection);
    pa_context* context = current.connection->context();
    if (!current.connection->wait(pa_ext_stream_restore_read(context, &eventRoleRead, &role))) {
        return;
    }
    if (!role.found || role.volume.channels == 0 || !pa_channel_map_valid(&role.map)) {
        pa_channel_map_init_mono(&role.map);
    }
    pa_ext_stream_restore_info entry{};
    entry.name = eventRoleEntry;
    entry.channel_map = role.map;
    pa_cvolume_set(&entry.volume, role.map.channels, level);
    entry.device = role.hasDevice ? role.device.constData() : nullptr;
    entry.mute = role.mute;
    current.connection->wait(
        pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &entry, 1, 1, nullptr, nullptr));
}

QByteArray PulseAudioSystem::restoreKey(const pa_proplist* properties) {
    if (properties == nullptr) {
        return {};
    }
    // The server names it once it has seen the stream; before that (or on a server that
    // does not say) by the same rule it follows.
    if (const char* named = pa_proplist_gets(properties, "module-stream-restore.id")) {
        return named;
    }
    const std::pair<const char*, const char*> rules[] = {
        {PA_PROP_MEDIA_ROLE, "media-role"},
        {PA_PROP_APPLICATION_ID, "application-id"},
        {PA_PROP_APPLICATION_NAME, "application-name"},
        {PA_PROP_MEDIA_NAME, "media-name"},
    };
    for (const auto& [key, kind] : rules) {
        if (const char* value = pa_proplist_gets(properties, key)) {
            return QByteArray("sink-input-by-") + kind + ':' + value;
        }
    }
    return {};
}

} // namespace vellomira
