#include "Features/AppVolume/AppVolumePlan.h"

#include <QSet>
#include <algorithm>

namespace vellomira::AppVolumePlan {

std::vector<AppAudioRow> targets(const std::vector<AppAudioRow>& rows,
                                 const AppVolumeLevels& levels) {
    std::vector<AppAudioRow> result;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(result),
                 [&](const AppAudioRow& row) { return !levels.level(row.id).isNeutral(); });
    return result;
}

QStringList outputs(const AppVolumeLevel& level, const std::vector<OutputDevice>& devices,
                    const QStringList& chosen) {
    QSet<QString> present;
    for (const auto& device : devices) {
        present.insert(device.uid);
    }
    QStringList result;
    for (const QString& uid : chosen) {
        if (present.contains(uid) && level.outputs().contains(uid) && !result.contains(uid)) {
            result.append(uid);
        }
    }
    for (const QString& uid : level.outputs()) {
        if (present.contains(uid) && !result.contains(uid)) {
            result.append(uid);
        }
    }
    return result;
}

} // namespace vellomira::AppVolumePlan
