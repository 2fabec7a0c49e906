#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace vellomira {

// A freedesktop key file, as desktop entries and icon themes' index.theme are written: groups
// in brackets, "key=value" lines, '#' comments, and values with the \s \n \t \r \\ escapes. Read
// as GLib reads them, but forgiving: a line that is none of these is passed over rather than
// failing the whole file, and a key met twice keeps its last value.
class KeyFile {
public:
    explicit KeyFile(const QByteArray& text);

    bool hasGroup(const QString& group) const { return groups_.contains(group); }

    // The value of a key of a group, its escapes undone; nothing when it is not there.
    std::optional<QString> value(const QString& group, const QString& key) const;

    // A localised value: the key for the first of `languages` (most wanted first, as GLib's
    // g_get_language_names gives them) that the group has, else the plain key.
    std::optional<QString> localized(const QString& group, const QString& key,
                                     const QStringList& languages) const;

    // A Boolean value as GLib reads one: "true" or "1".
    bool isTrue(const QString& group, const QString& key) const;

private:
    // Values as written, escapes still in them.
    QHash<QString, QHash<QString, QString>> groups_;
};

} // namespace vellomira
