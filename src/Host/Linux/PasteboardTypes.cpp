#include "Host/Linux/PasteboardTypes.h"

#include <QUrl>
#include <array>
#include <span>

namespace vellomira {

namespace {

const QString plainTextType = QStringLiteral("public.utf8-plain-text");
const QString fileURLType = QStringLiteral("public.file-url");
const QString urlType = QStringLiteral("public.url");
const QString concealedType = QStringLiteral("org.nspasteboard.ConcealedType");
const QString uriListFormat = QStringLiteral("text/uri-list");
const QString plainTextFormat = QStringLiteral("text/plain");
const QString utf8TextFormat = QStringLiteral("text/plain;charset=utf-8");
// Password managers on the Linux desktop mark secrets with this format (value "secret").
const QString passwordHintFormat = QStringLiteral("x-kde-passwordManagerHint");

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

// Formats that describe the clipboard protocol or Qt's own conversions rather than content.
bool isProtocolFormat(const QString& format) {
    static const QStringList names = {
        QStringLiteral("TARGETS"),     QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"),   QStringLiteral("SAVE_TARGETS"),
        QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"),
        QStringLiteral("TEXT"),        QStringLiteral("COMPOUND_TEXT"),
    };
    return names.contains(format) || format.startsWith(QStringLiteral("application/x-qt-"));
}

QList<QByteArray> uriLines(const QByteArray& list) {
    QList<QByteArray> lines;
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith('#')) {
            lines.append(line);
        }
    }
    return lines;
}

bool isFileURL(const QByteArray& line) {
    return QUrl::fromEncoded(line).isLocalFile();
}

} // namespace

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

std::vector<PasteboardTypes::ItemLayout> PasteboardTypes::layout(const QStringList& formats,
                                                                 const Reader& read) {
    // Further URLs become items of their own after the first; the first is built apart so
    // that adding them never moves it.
    ItemLayout first;
    std::vector<ItemLayout> further;
    const auto has = [&](const QString& type) {
        for (const Entry& entry : first) {
            if (entry.type == type) {
                return true;
            }
        }
        return false;
    };
    // The explicit UTF-8 spelling wins over the plain one, whatever order they come in.
    const bool hasUTF8Text = formats.contains(utf8TextFormat);
    for (const QString& format : formats) {
        if (isProtocolFormat(format) || (hasUTF8Text && format == plainTextFormat)) {
            continue;
        }
        if (format == uriListFormat) {
            const QList<QByteArray> lines = uriLines(read(format));
            for (int i = 0; i < lines.size(); ++i) {
                const Entry entry{isFileURL(lines[i]) ? fileURLType : urlType, {format, i, false}};
                if (i == 0) {
                    first.push_back(entry);
                } else {
                    further.push_back({entry});
                }
            }
            continue;
        }
        if (format == passwordHintFormat) {
            if (read(format).trimmed() == "secret" && !has(concealedType)) {
                first.push_back({concealedType, {format, -1, true}});
            }
            continue;
        }
        const QString type = typeForFormat(format);
        if (!has(type)) {
            first.push_back({type, {format, -1, false}});
        }
    }
    std::vector<ItemLayout> items;
    if (!first.empty()) {
        items.push_back(std::move(first));
    }
    items.insert(items.end(), further.begin(), further.end());
    return items;
}

std::optional<QByteArray> PasteboardTypes::data(const Entry& entry, const Reader& read) {
    if (entry.source.emptyMarker) {
        return QByteArray();
    }
    const QByteArray bytes = read(entry.source.format);
    if (entry.source.uriIndex >= 0) {
        const QList<QByteArray> lines = uriLines(bytes);
        if (entry.source.uriIndex >= lines.size()) {
            return std::nullopt;
        }
        return lines[entry.source.uriIndex];
    }
    // The desktop cannot tell "no data" from "empty data"; only markers are meant to be empty.
    if (bytes.isEmpty() && !entry.type.startsWith(QStringLiteral("org.nspasteboard."))) {
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::pair<QString, QByteArray>>
PasteboardTypes::formats(const std::vector<Pasteboard::Item>& items) {
    std::vector<std::pair<QString, QByteArray>> result;
    QList<QByteArray> uris;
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
                uris.append(representation.data.trimmed());
            } else if (representation.type == concealedType) {
                add(concealedType, representation.data);
                add(passwordHintFormat, "secret");
            } else if (representation.type == plainTextType) {
                add(utf8TextFormat, representation.data);
                // Programs that know only the plain spelling read text too.
                add(plainTextFormat, representation.data);
            } else {
                add(formatForType(representation.type), representation.data);
            }
        }
    }
    if (!uris.isEmpty()) {
        add(uriListFormat, uris.join("\r\n") + "\r\n");
    }
    return result;
}

} // namespace vellomira
