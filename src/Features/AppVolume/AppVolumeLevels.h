#pragma once

#include "Features/AppVolume/AppVolumeLevel.h"

#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace vellomira {

// The levels of all applications. Only levels that are not neutral are kept: an application
// back at neutral is forgotten.
class AppVolumeLevels {
public:
    AppVolumeLevels() = default;
    // Reads the saved form; none or anything unreadable gives no levels, never a partial set.
    explicit AppVolumeLevels(const std::optional<QString>& encoded);
    // Whether `encoded` is a saved form this type reads: an unreadable one reads as empty, and
    // the engine keeps a copy of it before it writes over it.
    static bool isReadable(const QString& encoded);

    const std::map<QString, AppVolumeLevel>& byID() const { return byID_; }
    // Applications without a bundle identifier: their levels act but are never saved.
    const QSet<QString>& transient() const { return transient_; }

    AppVolumeLevel level(const QString& id) const;
    // Applies `change` to the application's level (neutral when none is stored). With no
    // bundle identifier (as opposed to an empty one) the id becomes transient for good.
    void update(const QString& id, const std::optional<QString>& bundleID,
                const std::function<void(AppVolumeLevel&)>& change);

    bool hasAdjustments() const { return !byID_.empty(); }
    // Some level, transient ones included, plays on outputs of its own.
    bool hasOutputs() const;
    // The saved form of the levels that are not transient; none when there are none.
    std::optional<QString> encoded() const;

    friend bool operator==(const AppVolumeLevels&, const AppVolumeLevels&) = default;

private:
    std::map<QString, AppVolumeLevel> byID_;
    QSet<QString> transient_;
};

} // namespace vellomira
