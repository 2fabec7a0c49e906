#pragma once

#include "Features/AppVolume/AppAudioRow.h"
#include "Features/AppVolume/DisplayOrder.h"
#include "Support/Date.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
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
    // A row of this id is among rows().
    bool lists(const QString& id) const;

    // `open` holds the open regular applications (the engine passes them only while the
    // panel is open); `ignored` holds bundle identifiers.
    void update(const std::vector<AppAudioRow>& playing, const std::vector<AppAudioRow>& open,
                const QSet<QString>& ignored, Date now);
    void reset();

private:
    struct Heard {
        AppAudioRow row;
        Date at;
        // The row's name collated, made again only when the name changes: the heard rows, as
        // many as played within the minute, are sorted at every update.
        std::optional<QCollatorSortKey> key;
    };

    DisplayOrder::NameComparator names_;
    std::vector<AppAudioRow> rows_;
    QSet<QString> playingIDs_;
    QHash<QString, Heard> lastHeard_;
    // The ids of the open rows listed after the heard ones.
    QSet<QString> openIDs_;
};

} // namespace vellomira
