// Another program's clipboard: a URI list, the file managers' list of copied files and a
// password-manager hint of any content, read into items and written back. The input holds the
// three apart by the ASCII record separator (0x1E), which neither list needs, so that a NUL may
// end a list as PCManFM ends its lists; a part left empty is a format not offered.
#include "Host/Linux/DesktopCopy.h"
#include "Host/Linux/PasteboardTypes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellomira;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> parts = bytes.split('\x1e');
    const QByteArray uriList = parts.value(0);
    const QByteArray copiedFiles = parts.value(1);
    const QByteArray hint = parts.value(2);
    // GNOME's list stands for every file manager's: they are read alike.
    const QString copiedFilesFormat = QStringLiteral("x-special/gnome-copied-files");
    QStringList formats = {QStringLiteral("text/plain"), QStringLiteral("image/png")};
    for (const auto& [format, part] : {std::pair{PasteboardTypes::uriListFormat, uriList},
                                       std::pair{copiedFilesFormat, copiedFiles},
                                       std::pair{PasteboardTypes::passwordHintFormat, hint}}) {
        if (!part.isEmpty()) {
            formats.append(format);
        }
    }
    DesktopCopy copy(formats, [&](const QString& format, qint64 limit) {
        QByteArray value = bytes;
        if (format == PasteboardTypes::uriListFormat) {
            value = uriList;
        } else if (format == copiedFilesFormat) {
            value = copiedFiles;
        } else if (format == PasteboardTypes::passwordHintFormat) {
            value = hint;
        }
        return Pasteboard::Read::within(value, limit);
    });
    // A limit that the data may pass, so that lists too long to lay out are met too.
    const qint64 limit = static_cast<qint64>(size / 2);
    copy.types();
    std::vector<Pasteboard::Item> items;
    const std::vector<QStringList> layout = copy.itemTypes(limit);
    for (size_t i = 0; i < layout.size(); ++i) {
        Pasteboard::Item item;
        for (const QString& type : layout[i]) {
            const Pasteboard::Read read = copy.data(static_cast<int>(i), type, limit);
            if (read.outcome == Pasteboard::Read::Outcome::data) {
                item.push_back({type, read.bytes});
            }
        }
        items.push_back(item);
    }
    PasteboardTypes::formats(items);
    return 0;
}
