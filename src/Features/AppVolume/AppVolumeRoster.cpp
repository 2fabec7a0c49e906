#include "Features/AppVolume/AppVolumeRoster.h"

#include <algorithm>

namespace vellomira {

namespace {

// Rows without a bundle identifier are never ignored.
bool isIgnored(const AppAudioRow& row, const QSet<QString>& ignored) {
    return row.bundleID && ignored.contains(*row.bundleID);
}

} // namespace

bool AppVolumeRoster::lists(const QString& id) const {
    return lastHeard_.contains(id) || openIDs_.contains(id);
}

void AppVolumeRoster::update(const std::vector<AppAudioRow>& playing,
                             const std::vector<AppAudioRow>& open, const QSet<QString>& ignored,
                             Date now) {
    playingIDs_.clear();
    for (const AppAudioRow& row : playing) {
        if (isIgnored(row, ignored)) {
            continue;
        }
        Heard& heard = lastHeard_[row.id];
        if (!heard.key || heard.row.name != row.name) {
            heard.key = names_.sortKey(row.name);
        }
        heard.row = row;
        heard.at = now;
        playingIDs_.insert(row.id);
    }
    // Strictly within the grace time; a stamp after `now` (the clock went back) stays.
    lastHeard_.removeIf([&](const auto& entry) {
        return !(now.secondsSince(entry.value().at) < grace) ||
               isIgnored(entry.value().row, ignored);
    });

    std::vector<const Heard*> heard;
    heard.reserve(std::size_t(lastHeard_.size()));
    for (const Heard& entry : std::as_const(lastHeard_)) {
        heard.push_back(&entry);
    }
    std::sort(heard.begin(), heard.end(), [](const Heard* a, const Heard* b) {
        const int byName = a->key->compare(*b->key);
        if (byName != 0) {
            return byName < 0;
        }
        return DisplayOrder::scalarLess(a->row.id, b->row.id);
    });

    std::vector<AppAudioRow> others;
    openIDs_.clear();
    for (const AppAudioRow& row : open) {
        if (!isIgnored(row, ignored) && !lastHeard_.contains(row.id) &&
            !openIDs_.contains(row.id)) {
            openIDs_.insert(row.id);
            others.push_back(row);
        }
    }
    AppAudioRow::sortForDisplay(others);

    rows_.clear();
    rows_.reserve(heard.size() + others.size());
    for (const Heard* entry : heard) {
        rows_.push_back(entry->row);
    }
    rows_.insert(rows_.end(), others.begin(), others.end());
}

void AppVolumeRoster::reset() {
    rows_.clear();
    playingIDs_.clear();
    lastHeard_.clear();
    openIDs_.clear();
}

} // namespace vellomira
