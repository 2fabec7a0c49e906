#include "Host/Linux/DesktopCopy.h"

#include "Host/Linux/PasteboardTypes.h"
#include "Host/Linux/UriList.h"

namespace vellomira {

namespace {

using Outcome = Pasteboard::Read::Outcome;

// Formats that describe the clipboard protocol, Qt's own conversions, or X11 resources rather
// than content; X11 targets come by their atom names.
bool isProtocolFormat(const QString& format) {
    static const QStringList names = {
        QStringLiteral("TARGETS"),
        QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"),
        QStringLiteral("UTF8_STRING"),
        QStringLiteral("STRING"),
        QStringLiteral("TEXT"),
        QStringLiteral("COMPOUND_TEXT"),
        QStringLiteral("DELETE"),
        QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"),
        QStringLiteral("PIXMAP"),
        QStringLiteral("BITMAP"),
        QStringLiteral("DRAWABLE"),
        QStringLiteral("COLORMAP"),
        QStringLiteral("ATOM"),
        QStringLiteral("INTEGER"),
        QStringLiteral("LENGTH"),
        QStringLiteral("CLIENT_WINDOW"),
        QStringLiteral("HOST_NAME"),
        QStringLiteral("USER"),
        QStringLiteral("PROCESS"),
        QStringLiteral("TASK"),
        QStringLiteral("NAME"),
        QStringLiteral("CLASS"),
        QStringLiteral("OWNER_OS"),
        // Mozilla's UTF-16 link with its title; the link also comes as text.
        QStringLiteral("text/x-moz-url"),
    };
    return names.contains(format) || format.startsWith(QStringLiteral("application/x-qt-"));
}

// The format that tells the files of a copy: its URI list, else the first of the file managers'
// own lists, which is all that some offer, but never during a cut; empty for a copy of no files.
QString filesFormatOf(const QStringList& formats, bool cut = false) {
    if (formats.contains(PasteboardTypes::uriListFormat)) {
        return PasteboardTypes::uriListFormat;
    }
    if (!cut) {
        for (const QString& format : formats) {
            if (PasteboardTypes::isCopiedFilesFormat(format)) {
                return format;
            }
        }
    }
    return {};
}

// A file managers' list as the history keeps it: as it is written back, without the stray bytes
// and lines some file managers add, and always a copy of the files. A cut kept as a cut would
// make a later paste of the entry move the files again, from wherever the first paste left them
// (Thunar and Caja say "cut" only in their lists).
QByteArray keptFiles(const std::vector<QByteArray>& uris) {
    return UriList::copiedFilesData({"copy", uris});
}

// The hint holds one short word.
constexpr qint64 hintLimit = 64;

} // namespace

DesktopCopy::DesktopCopy(QStringList formats, Reader reader, std::function<bool()> abandoned)
    : formats_(std::move(formats)), reader_(std::move(reader)), abandoned_(std::move(abandoned)) {}

QStringList DesktopCopy::contentFormats() const {
    // The explicit UTF-8 spelling wins over the plain one, whatever order they come in.
    const bool hasUTF8Text = formats_.contains(PasteboardTypes::utf8TextFormat);
    QStringList formats;
    for (const QString& format : formats_) {
        if (!isProtocolFormat(format) &&
            !(hasUTF8Text && format == PasteboardTypes::plainTextFormat) &&
            !formats.contains(format)) {
            formats.append(format);
        }
    }
    return formats;
}

Pasteboard::Read DesktopCopy::read(const QString& format, qint64 limit) {
    if (failed_) {
        return Pasteboard::Read::failed();
    }
    if (const auto it = known_.find(format); it != known_.end()) {
        if (it->second.outcome == Outcome::none ||
            (it->second.outcome == Outcome::tooLarge && limit <= it->second.limit)) {
            return {it->second.outcome, {}};
        }
    }
    Pasteboard::Read result = reader_(format, limit);
    if (result.outcome == Outcome::failed) {
        failed_ = true;
    } else if (result.outcome != Outcome::data) {
        known_[format] = Known{result.outcome, limit};
    }
    return result;
}

bool DesktopCopy::isConcealed() {
    if (!concealed_) {
        const Pasteboard::Read hint = read(PasteboardTypes::passwordHintFormat, hintLimit);
        concealed_ = hint.outcome == Outcome::data && hint.bytes.trimmed() == "secret";
    }
    return *concealed_;
}

bool DesktopCopy::isCut(const QStringList& formats) {
    if (!formats.contains(PasteboardTypes::cutMarkerFormat)) {
        return false;
    }
    // Only a mark that says "0" makes the copy a copy: a mark that cannot be read is taken for a
    // cut, which costs nothing that the URI list does not give.
    const Pasteboard::Read mark = read(PasteboardTypes::cutMarkerFormat, hintLimit);
    return mark.outcome != Outcome::data || PasteboardTypes::marksACut(mark.bytes);
}

QStringList DesktopCopy::types() {
    QStringList types;
    const auto add = [&](const QString& type) {
        if (!types.contains(type)) {
            types.append(type);
        }
    };
    const QStringList formats = contentFormats();
    const QString filesFormat = filesFormatOf(formats);
    for (const QString& format : formats) {
        if (format == filesFormat) {
            // File or web URLs: which, only the list itself tells.
            add(PasteboardTypes::urlType);
        }
        if (format == PasteboardTypes::passwordHintFormat) {
            if (isConcealed()) {
                add(PasteboardTypes::concealedType);
            }
        } else if (format != PasteboardTypes::uriListFormat) {
            add(PasteboardTypes::typeForFormat(format));
        }
    }
    return types;
}

void DesktopCopy::layOut(qint64 limit) {
    // Further URLs become items of their own after the first; the first is built apart so
    // that adding them never moves it.
    std::vector<Entry> first;
    std::vector<std::vector<Entry>> further;
    const auto has = [&](const QString& type) {
        for (const Entry& entry : first) {
            if (entry.type == type) {
                return true;
            }
        }
        return false;
    };
    const QStringList formats = contentFormats();
    const bool cut = isCut(formats);
    const QString filesFormat = filesFormatOf(formats, cut);
    // The files are known before any format is laid out: the file managers' list may come
    // before the URI list, and during a cut it is made from it.
    bool filesTooLarge = false;
    if (!filesFormat.isEmpty()) {
        Pasteboard::Read list = read(filesFormat, limit);
        filesTooLarge = list.outcome == Outcome::tooLarge;
        if (filesFormat == PasteboardTypes::uriListFormat) {
            uris_ = UriList::uris(list.bytes, abandoned_);
        } else if (const auto files = UriList::copiedFiles(list.bytes)) {
            uris_ = files->uris;
            copiedFiles_ = keptFiles(files->uris);
        }
        if (cut && !uris_.empty()) {
            copiedFiles_ = keptFiles(uris_);
        }
    }
    for (const QString& format : formats) {
        const bool isURIList = format == PasteboardTypes::uriListFormat;
        if (format == filesFormat) {
            if (filesTooLarge) {
                // Too long to be told apart into files: it stays whole, and reads as too large.
                first.push_back({isURIList ? PasteboardTypes::urlType : format, format, -1});
                continue;
            }
            for (size_t i = 0; i < uris_.size(); ++i) {
                if (i % 4096 == 0 && abandoned_ && abandoned_()) {
                    break;
                }
                const QString type = UriList::isFileUri(uris_[i]) ? PasteboardTypes::fileURLType
                                                                  : PasteboardTypes::urlType;
                const Entry entry{type, format, static_cast<int>(i)};
                if (i == 0) {
                    first.push_back(entry);
                } else {
                    further.push_back({entry});
                }
            }
            if (!isURIList && copiedFiles_) {
                first.push_back({format, format, -1});
            }
        } else if (cut && (format == PasteboardTypes::cutMarkerFormat ||
                           (PasteboardTypes::isCopiedFilesFormat(format) && !copiedFiles_))) {
            // Kept, the mark would make a later paste of the entry move the files; the lists
            // cannot be had without asking for them.
            continue;
        } else if (format == PasteboardTypes::passwordHintFormat) {
            if (isConcealed() && !has(PasteboardTypes::concealedType)) {
                first.push_back({PasteboardTypes::concealedType, format, -1});
            }
        } else if (const QString type = PasteboardTypes::typeForFormat(format); !has(type)) {
            first.push_back({type, format, -1});
        }
    }
    layout_.emplace();
    if (!first.empty()) {
        layout_->push_back(std::move(first));
    }
    layout_->insert(layout_->end(), std::make_move_iterator(further.begin()),
                    std::make_move_iterator(further.end()));
}

std::vector<QStringList> DesktopCopy::itemTypes(qint64 limit) {
    if (!layout_) {
        layOut(limit);
    }
    std::vector<QStringList> types;
    for (const std::vector<Entry>& item : *layout_) {
        if (types.size() % 4096 == 0 && abandoned_ && abandoned_()) {
            break;
        }
        QStringList itemTypes;
        for (const Entry& entry : item) {
            itemTypes.append(entry.type);
        }
        types.push_back(itemTypes);
    }
    return types;
}

Pasteboard::Read DesktopCopy::data(int item, const QString& type, qint64 limit) {
    if (!layout_) {
        layOut(limit);
    }
    if (failed_) {
        return Pasteboard::Read::failed();
    }
    if (item < 0 || item >= static_cast<int>(layout_->size())) {
        return Pasteboard::Read::none();
    }
    for (const Entry& entry : (*layout_)[static_cast<size_t>(item)]) {
        if (entry.type != type) {
            continue;
        }
        if (entry.type == PasteboardTypes::concealedType) {
            return Pasteboard::Read::of({});
        }
        if (entry.uriIndex >= 0) {
            return Pasteboard::Read::within(uris_[static_cast<size_t>(entry.uriIndex)], limit);
        }
        if (PasteboardTypes::isCopiedFilesFormat(entry.format)) {
            return copiedFiles(entry.format, limit);
        }
        Pasteboard::Read result = read(entry.format, limit);
        if (result.outcome != Outcome::data) {
            return result;
        }
        // The desktop cannot tell "no data" from "empty data"; only markers are meant to be
        // empty.
        if (result.bytes.isEmpty() && !type.startsWith(QStringLiteral("org.nspasteboard."))) {
            return Pasteboard::Read::none();
        }
        // A file manager that tells of a cut in its text too.
        return Pasteboard::Read::within(PasteboardTypes::asCopy(entry.format, result.bytes), limit);
    }
    return Pasteboard::Read::none();
}

Pasteboard::Read DesktopCopy::copiedFiles(const QString& format, qint64 limit) {
    // Every list a copy offers names the same files, kept alike.
    if (!copiedFiles_) {
        const Pasteboard::Read list = read(format, limit);
        if (list.outcome != Outcome::data) {
            return list;
        }
        const auto files = UriList::copiedFiles(list.bytes);
        if (!files) {
            return Pasteboard::Read::none();
        }
        copiedFiles_ = keptFiles(files->uris);
    }
    return Pasteboard::Read::within(*copiedFiles_, limit);
}

} // namespace vellomira
