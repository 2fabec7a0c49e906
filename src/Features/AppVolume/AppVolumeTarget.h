#pragma once

#include "Features/AppVolume/AppAudioRow.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace vellomira::AppVolumeTarget {

// The application a volume hot key acts on. `playing` is ordered by when each started playing,
// most recent last; ignored bundle identifiers never count. With nothing playing, the
// frontmost application; with one, that one; with several, the frontmost one when it plays,
// else the one that started last.
std::optional<AppAudioRow> pick(const std::vector<AppAudioRow>& playing,
                                const std::optional<AppAudioRow>& frontmost,
                                const QSet<QString>& ignored);

} // namespace vellomira::AppVolumeTarget
