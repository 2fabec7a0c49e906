#include "Host/Linux/PasteboardTypes.h"

#include "Support/HexDigit.h"

#include <QUrl>
#include <QUtf8StringView>

#include <array>
#include <optional>
#include <span>

namespace vellomira {

namespace {

struct Mapping {
    const char* type;
    const char* format;
};

// Types and formats that name the same content. URL types and the concealed marker have
// rules of their own (below).
constexpr std::array mappings = {
    Mapping{"public.utf8-plain-text", "text/plain;charset=utf-8"},
    Mapping{"public.html", "text/html"},
    Mapping{"public.rtf", "text/rtf"},
    Mapping{"public.png", "image/png"},
    Mapping{"public.jpeg", "image/jpeg"},
    Mapping{"public.tiff", "image/tiff"},
    Mapping{"com.compuserve.gif", "image/gif"},
    Mapping{"com.microsoft.bmp", "image/bmp"},
    Mapping{"org.webmproject.webp", "image/webp"},
    Mapping{"public.svg-image", "image/svg+xml"},
    Mapping{"com.adobe.pdf", "application/pdf"},
    Mapping{"public.vcard", "text/vcard"},
    // The history panel's own drag of entries, which only the program itself reads.
    Mapping{"app.vellomira.history-item-id", "application/x-vellomira-history-item-id"},
};

// Other spellings the desktop uses for a mapped format, read but never written.
constexpr std::array readAliases = {
    Mapping{"public.utf8-plain-text", "text/plain"},
    Mapping{"public.rtf", "application/rtf"},
    Mapping{"public.vcard", "text/x-vcard"},
};

} // namespace

namespace {

// How a file manager's format tells that the files offered are cut, to be moved by the paste.
enum class CutForm {
    // "copy" or "cut" on the first line of a list, then the URIs.
    list,
    // A mark of its own, "1" during a cut (KDE's, which libfm offers too).
    mark,
    // Text that starts with a line of its own, then holds the list: some versions of Nautilus
    // offer their files so, and read such text pasted in them as files to copy or move.
    text,
};

struct FileManagerFormat {
    const char* format;
    CutForm form;
};

// Every form of a cut the history knows, whichever file manager wrote it.
constexpr std::array fileManagerFormats = {
    FileManagerFormat{"x-special/gnome-copied-files", CutForm::list},
    FileManagerFormat{"x-special/mate-copied-files", CutForm::list},
    FileManagerFormat{"application/x-kde-cutselection", CutForm::mark},
    FileManagerFormat{"text/plain;charset=utf-8", CutForm::text},
    FileManagerFormat{"text/plain", CutForm::text},
};

constexpr QByteArrayView nautilusTextHeader = "x-special/nautilus-clipboard";

std::optional<CutForm> cutFormOf(const QString& format) {
    for (const FileManagerFormat& known : fileManagerFormats) {
        if (format == QLatin1String(known.format)) {
            return known.form;
        }
    }
    return std::nullopt;
}

// `data` with the line that starts at `from` saying "copy" where it says "cut", and all else as
// it is: a list of a million files is written back without reading it again.
QByteArray operationAsCopy(const QByteArray& data, qsizetype from) {
    qsizetype end = data.indexOf('\n', from);
    end = end < 0 ? data.size() : end;
    const qsizetype nul = data.indexOf('\0', from);
    end = nul >= 0 && nul < end ? nul : end;
    if (QByteArrayView(data).sliced(from, end - from).trimmed() != QByteArrayView("cut")) {
        return data;
    }
    QByteArray copy = data;
    return copy.replace(data.indexOf("cut", from), 3, "copy");
}

// Nautilus's text, whose operation comes on the line after its own.
QByteArray nautilusTextAsCopy(const QByteArray& text) {
    const qsizetype headerEnd = text.indexOf('\n');
    if (headerEnd < 0 || QByteArrayView(text).first(headerEnd).trimmed() != nautilusTextHeader) {
        return text;
    }
    return operationAsCopy(text, headerEnd + 1);
}

} // namespace

bool PasteboardTypes::isCopiedFilesFormat(const QString& format) {
    return cutFormOf(format) == CutForm::list;
}

bool PasteboardTypes::marksACut(const QByteArray& mark) {
    const qsizetype end = mark.indexOf('\0');
    return (end < 0 ? mark : mark.left(end)).trimmed() != "0";
}

QByteArray PasteboardTypes::asCopy(const QString& format, const QByteArray& data) {
    const std::optional<CutForm> form = cutFormOf(format);
    if (!form) {
        return data;
    }
    switch (*form) {
    case CutForm::list:
        return operationAsCopy(data, 0);
    case CutForm::mark:
        return marksACut(data) ? QByteArray("0") : data;
    case CutForm::text:
        return nautilusTextAsCopy(data);
    }
    return data;
}

QString PasteboardTypes::formatForType(const QString& type) {
    for (const Mapping& mapping : mappings) {
        if (type == QLatin1String(mapping.type)) {
            return QLatin1String(mapping.format);
        }
    }
    if (type == fileURLType || type == urlType) {
        return uriListFormat;
    }
    return type;
}

QString PasteboardTypes::typeForFormat(const QString& format) {
    for (const auto& table :
         {std::span<const Mapping>(mappings), std::span<const Mapping>(readAliases)}) {
        for (const Mapping& mapping : table) {
            if (format == QLatin1String(mapping.format)) {
                return QLatin1String(mapping.type);
            }
        }
    }
    return format;
}

namespace {

// Appends a file URL's path to `text` as QUrl gives it, without a QUrl for the plain case
// ("file:///", no query or fragment, UTF-8 once decoded): a list of a million files is written
// back on the main thread.
void appendPathText(QByteArrayView uri, QByteArray& text) {
    static constexpr QByteArrayView plainPrefix = "file:///";
    const qsizetype start = text.size();
    if (uri.startsWith(plainPrefix)) {
        const char* from = uri.data() + plainPrefix.size() - 1;
        const char* const end = uri.data() + uri.size();
        bool plain = true;
        // Any byte past ASCII, written or decoded: only then must the path be checked for UTF-8.
        unsigned char highBits = 0;
        while (plain && from < end) {
            const char* stop = from;
            while (stop < end && *stop != '%' && *stop != '?' && *stop != '#') {
                highBits |= static_cast<unsigned char>(*stop);
                ++stop;
            }
            text.append(from, stop - from);
            if (stop == end) {
                break;
            }
            plain = *stop == '%';
            const int high = plain && end - stop > 2 ? hexDigitValue(stop[1]) : -1;
            const int low = high >= 0 ? hexDigitValue(stop[2]) : -1;
            if (low >= 0) {
                const auto decoded = static_cast<unsigned char>(high * 16 + low);
                highBits |= decoded;
                text.append(static_cast<char>(decoded));
                from = stop + 3;
            } else {
                text.append(*stop);
                from = stop + 1;
            }
        }
        if (plain &&
            ((highBits & 0x80) == 0 || QUtf8StringView(text).sliced(start).isValidUtf8())) {
            return;
        }
        text.truncate(start);
    }
    const QUrl url = QUrl::fromEncoded(uri.toByteArray());
    text += url.isLocalFile() ? url.toLocalFile().toUtf8() : uri.toByteArray();
}

} // namespace

std::vector<std::pair<QString, QByteArray>>
PasteboardTypes::formats(const std::vector<Pasteboard::Item>& items) {
    std::vector<std::pair<QString, QByteArray>> result;
    QByteArray uriList;
    // Programs that read only text (terminals, plain editors) get the files' paths, one a line,
    // as file managers offer them: left to Qt, they would get the first URL alone.
    QByteArray paths;
    // Made in one piece each: grown step by step, a list of fifty megabytes is copied over and
    // over on the main thread.
    qsizetype uriBytes = 0;
    for (const Pasteboard::Item& item : items) {
        for (const Pasteboard::Representation& representation : item) {
            if (representation.type == fileURLType || representation.type == urlType) {
                uriBytes += representation.data.size() + 2;
            } else if (representation.type == fileURLListType) {
                uriBytes += representation.data.size() + representation.data.count('\n') + 2;
            }
        }
    }
    uriList.reserve(uriBytes);
    paths.reserve(uriBytes);
    bool anyURI = false;
    const auto addURI = [&](QByteArrayView uri) {
        uri = uri.trimmed();
        uriList += uri;
        uriList += "\r\n";
        if (anyURI) {
            paths += '\n';
        }
        anyURI = true;
        appendPathText(uri, paths);
    };
    const auto add = [&](const QString& format, const QByteArray& data) {
        for (const auto& existing : result) {
            if (existing.first == format) {
                return;
            }
        }
        result.emplace_back(format, data);
    };
    for (const Pasteboard::Item& item : items) {
        for (const Pasteboard::Representation& representation : item) {
            if (representation.type == fileURLType || representation.type == urlType) {
                addURI(representation.data);
            } else if (representation.type == fileURLListType) {
                qsizetype start = 0;
                const QByteArray& list = representation.data;
                while (start <= list.size()) {
                    qsizetype end = list.indexOf('\n', start);
                    end = end < 0 ? list.size() : end;
                    addURI(QByteArrayView(list).sliced(start, end - start));
                    start = end + 1;
                }
            } else if (representation.type == concealedType) {
                add(concealedType, representation.data);
                add(passwordHintFormat, "secret");
            } else if (representation.type == plainTextType) {
                // Entries kept before every cut was kept as a copy may still hold one.
                const QByteArray text = asCopy(utf8TextFormat, representation.data);
                add(utf8TextFormat, text);
                // Programs that know only the plain spelling read text too.
                add(plainTextFormat, text);
            } else {
                const QString format = formatForType(representation.type);
                add(format, asCopy(format, representation.data));
            }
        }
    }
    if (!uriList.isEmpty()) {
        add(uriListFormat, uriList);
        add(utf8TextFormat, paths);
        add(plainTextFormat, paths);
    }
    return result;
}

} // namespace vellomira
