#pragma once

#include "Features/AppVolume/AppAudioRow.h"
#include "Support/Date.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

namespace vellomira {

// Which applications the mixer lists: those heard playing within the last minute first, then
// the other open applications, never the ignored ones.
class AppVolumeRoster {
public:
    // Seconds an application stays among the heard rows after it was last heard.
    static constexpr double grace = 60.0;

    const std::vector<AppAudioRow>& rows() const { return rows_; }
    const QSet<QString>& playingIDs() const { return playingIDs_; }

    // `open` holds the open regular applications (the engine passes them only while the
    // panel is open); `ignored` holds bundle identifiers.
    void update(const std::vector<AppAudioRow>& playing, const std::vector<AppAudioRow>& open,
                const QSet<QString>& ignored, Date now);
    void reset();

private:
    struct Heard {
        AppAudioRow row;
        Date at;
    };

    std::vector<AppAudioRow> rows_;
    QSet<QString> playingIDs_;
    QHash<QString, Heard> lastHeard_;
};

} // namespace vellomira
