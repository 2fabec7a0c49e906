#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace vellomira {

struct UserEqualizerPreset {
    QString name;
    QList<int> bands;

    friend bool operator==(const UserEqualizerPreset&, const UserEqualizerPreset&) = default;
};

// The user's own presets, in the order they were first saved. Names are matched by their key:
// trimmed of white space and line breaks, then lower-cased.
class UserEqualizerPresets {
public:
    UserEqualizerPresets() = default;
    // Reads the saved form; none or anything unreadable gives an empty collection, never a
    // partial one. Items are taken as stored: gains not normalised, names not merged.
    explicit UserEqualizerPresets(const std::optional<QString>& encoded);
    // Whether `encoded` is a saved form this type reads: an unreadable one reads as empty, and
    // the engine keeps a copy of it before it writes over it.
    static bool isReadable(const QString& encoded);

    const std::vector<UserEqualizerPreset>& items() const { return items_; }

    // The saved form; none when there are no items.
    std::optional<QString> encoded() const;

    bool contains(const QString& name) const;
    // False for a name that is blank once trimmed; otherwise replaces the item of the same
    // key in place or appends one, with the gains normalised.
    bool save(const QString& name, const QList<int>& bands);
    // False when no item has `name`, when `newName` is blank, or when another item has it.
    bool rename(const QString& name, const QString& newName);
    void remove(const QString& name);

    friend bool operator==(const UserEqualizerPresets&, const UserEqualizerPresets&) = default;

private:
    std::vector<UserEqualizerPreset>::iterator find(const QString& name);
    std::vector<UserEqualizerPreset>::const_iterator find(const QString& name) const;

    std::vector<UserEqualizerPreset> items_;
};

} // namespace vellomira
