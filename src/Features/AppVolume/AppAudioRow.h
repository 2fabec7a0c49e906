#pragma once

#include "Features/AppVolume/PlayingProcess.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vellomira {

// One application of the mixer: all its playing processes under one id.
struct AppAudioRow {
    // The bundle identifier, or the process name when there is none.
    QString id;
    QString name;
    std::optional<QString> bundleID;
    // Ascending.
    std::vector<std::int32_t> pids;

    // A calling application, for which the panel warns that changing the volume can echo.
    bool isCallApp() const;

    // One row per bundle identifier (or name), sorted for display. The last process of a key
    // gives the row its name.
    static std::vector<AppAudioRow> rows(const std::vector<PlayingProcess>& processes);

    // Stable sort by name, localized and case-insensitive, then by id.
    static void sortForDisplay(std::vector<AppAudioRow>& rows);

    friend bool operator==(const AppAudioRow&, const AppAudioRow&) = default;
};

} // namespace vellomira
