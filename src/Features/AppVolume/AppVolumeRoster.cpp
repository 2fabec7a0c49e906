#include "Features/AppVolume/AppVolumeRoster.h"

namespace vellomira {

namespace {

// Rows without a bundle identifier are never ignored.
bool isIgnored(const AppAudioRow& row, const QSet<QString>& ignored) {
    return row.bundleID && ignored.contains(*row.bundleID);
}

} // namespace

void AppVolumeRoster::update(const std::vector<AppAudioRow>& playing,
                             const std::vector<AppAudioRow>& open, const QSet<QString>& ignored,
                             Date now) {
    playingIDs_.clear();
    for (const AppAudioRow& row : playing) {
        if (!isIgnored(row, ignored)) {
            lastHeard_.insert(row.id, Heard{row, now});
            playingIDs_.insert(row.id);
        }
    }
    // Strictly within the grace time; a stamp after `now` (the clock went back) stays.
    lastHeard_.removeIf([&](const auto& entry) {
        return !(now.secondsSince(entry.value().at) < grace) ||
               isIgnored(entry.value().row, ignored);
    });

    std::vector<AppAudioRow> heard;
    QSet<QString> listed;
    for (const Heard& entry : std::as_const(lastHeard_)) {
        heard.push_back(entry.row);
        listed.insert(entry.row.id);
    }
    AppAudioRow::sortForDisplay(heard);

    std::vector<AppAudioRow> others;
    for (const AppAudioRow& row : open) {
        if (!isIgnored(row, ignored) && !listed.contains(row.id)) {
            listed.insert(row.id);
            others.push_back(row);
        }
    }
    AppAudioRow::sortForDisplay(others);

    rows_ = std::move(heard);
    rows_.insert(rows_.end(), others.begin(), others.end());
}

void AppVolumeRoster::reset() {
    rows_.clear();
    playingIDs_.clear();
    lastHeard_.clear();
}

} // namespace vellomira
