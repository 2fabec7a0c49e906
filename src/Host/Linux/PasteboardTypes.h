#pragma once

#include "Host/Pasteboard.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace vellomira {

// The one translation between the macOS type identifiers the program stores and the MIME
// formats of the desktop's clipboard. How a desktop copy reads as items is DesktopCopy's;
// writing merges the items back into one set of formats.
struct PasteboardTypes {
    static inline const QString plainTextType = QStringLiteral("public.utf8-plain-text");
    static inline const QString fileURLType = QStringLiteral("public.file-url");
    // The history's long run of copied files, written back in one piece (see Pasteboard).
    static inline const QString fileURLListType = QStringLiteral("app.vellomira.file-url-list");
    static inline const QString urlType = QStringLiteral("public.url");
    static inline const QString concealedType = QStringLiteral("org.nspasteboard.ConcealedType");

    static inline const QString uriListFormat = QStringLiteral("text/uri-list");
    // KDE's mark of a cut: "1" while the files on the clipboard are to be moved by the paste.
    static inline const QString cutMarkerFormat = QStringLiteral("application/x-kde-cutselection");
    static inline const QString plainTextFormat = QStringLiteral("text/plain");
    static inline const QString utf8TextFormat = QStringLiteral("text/plain;charset=utf-8");
    // Password managers on the Linux desktop mark secrets with this format (value "secret").
    static inline const QString passwordHintFormat = QStringLiteral("x-kde-passwordManagerHint");

    // Whether `format` is one of the file managers' own lists of the files copied or cut, each
    // read by UriList: GNOME's, which most offer, or one a file manager keeps to itself (Caja's).
    // A list's stored type is the format's name.
    static bool isCopiedFilesFormat(const QString& format);
    // Whether the data of the mark of a cut says the files are to be moved: anything but "0"
    // (PCManFM ends the mark with a NUL).
    static bool marksACut(const QByteArray& mark);
    // The data of `format` told as a copy of the same files wherever it tells of a cut, in any
    // of the forms file managers tell one in; any other data as it is. A history that kept a
    // cut as it was offered would move the files again, from wherever the first paste left
    // them, each time the entry is chosen later.
    static QByteArray asCopy(const QString& format, const QByteArray& data);

    // The formats and their data that put `items` on the desktop clipboard, in order.
    static std::vector<std::pair<QString, QByteArray>>
    formats(const std::vector<Pasteboard::Item>& items);

    // The MIME format of a stored type; the type itself where the table has none.
    static QString formatForType(const QString& type);
    // The stored type of a MIME format; the format itself where the table has none.
    static QString typeForFormat(const QString& format);
};

} // namespace vellomira
