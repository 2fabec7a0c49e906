#include "Features/AppVolume/AppVolumeTarget.h"

#include <algorithm>

namespace vellomira::AppVolumeTarget {

std::optional<AppAudioRow> pick(const std::vector<AppAudioRow>& playing,
                                const std::optional<AppAudioRow>& frontmost,
                                const QSet<QString>& ignored) {
    const auto allowed = [&](const AppAudioRow& row) {
        return !row.bundleID || !ignored.contains(*row.bundleID);
    };
    std::vector<const AppAudioRow*> candidates;
    for (const auto& row : playing) {
        if (allowed(row)) {
            candidates.push_back(&row);
        }
    }
    const std::optional<AppAudioRow> front =
        frontmost && allowed(*frontmost) ? frontmost : std::nullopt;
    if (candidates.empty()) {
        return front;
    }
    if (candidates.size() == 1) {
        return *candidates.front();
    }
    if (front && std::any_of(candidates.begin(), candidates.end(),
                             [&](const AppAudioRow* row) { return row->id == front->id; })) {
        return front;
    }
    return *candidates.back();
}

} // namespace vellomira::AppVolumeTarget
