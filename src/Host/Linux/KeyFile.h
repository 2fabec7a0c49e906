#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

typedef struct _GKeyFile GKeyFile;

namespace vellomira {

// A freedesktop key file, as desktop entries and icon themes' index.theme are written, read by
// GLib's key-file reader: the desktop reads them the same way, so a file it refuses as a whole
// (a line that is no group, key or comment; text that is not UTF-8) reads here as empty.
class KeyFile {
public:
    explicit KeyFile(const QByteArray& text);

    bool hasGroup(const QString& group) const;

    // The value of a key of a group, its escapes undone; nothing when it is not there.
    std::optional<QString> value(const QString& group, const QString& key) const;

    // A localised value: the key for the first of `languages` (most wanted first, as GLib's
    // g_get_language_names gives them) that the group has, else the plain key.
    std::optional<QString> localized(const QString& group, const QString& key,
                                     const QStringList& languages) const;

    // A Boolean value as GLib reads one: "true" or "1".
    bool isTrue(const QString& group, const QString& key) const;

private:
    struct Free {
        void operator()(GKeyFile* file) const;
    };
    // Null when the text is no key file.
    std::unique_ptr<GKeyFile, Free> file_;
};

} // namespace vellomira
