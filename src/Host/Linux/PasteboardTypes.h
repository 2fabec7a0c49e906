#pragma once

#include "Host/Pasteboard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace vellomira {

// The one translation between the macOS type identifiers the program stores and the MIME
// formats of the desktop's clipboard. A desktop copy is one set of formats, so it reads as one
// item, and each further URL of its "text/uri-list" as an item of its own (as Finder offers one
// item per file); writing merges the items back into one set of formats.
struct PasteboardTypes {
    // Where the data of one type of one item comes from.
    struct Source {
        QString format;
        // The line of "text/uri-list" for URL types; -1 for the whole format.
        int uriIndex = -1;
        // A type whose data is always empty (the concealed marker read from the desktop hint).
        bool emptyMarker = false;
    };
    struct Entry {
        QString type;
        Source source;
    };
    using ItemLayout = std::vector<Entry>;
    using Reader = std::function<QByteArray(const QString& format)>;

    // The items and types of a copy that offers `formats`; reads the small formats that decide
    // the layout (the URI list, the password-manager hint) through `read`.
    static std::vector<ItemLayout> layout(const QStringList& formats, const Reader& read);

    // The data of one entry; absent when the copy gives none.
    static std::optional<QByteArray> data(const Entry& entry, const Reader& read);

    // The formats and their data that put `items` on the desktop clipboard, in order.
    static std::vector<std::pair<QString, QByteArray>>
    formats(const std::vector<Pasteboard::Item>& items);

    // The MIME format of a stored type; the type itself where the table has none.
    static QString formatForType(const QString& type);
    // The stored type of a MIME format; the format itself where the table has none.
    static QString typeForFormat(const QString& format);
};

} // namespace vellomira
