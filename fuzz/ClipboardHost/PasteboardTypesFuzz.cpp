// Another program's clipboard: a URI list and a password-manager hint of any content, read
// into items and written back.
#include "Host/Linux/DesktopCopy.h"
#include "Host/Linux/PasteboardTypes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellomira;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.indexOf('\0');
    const QByteArray uriList = split < 0 ? bytes : bytes.left(split);
    const QByteArray hint = split < 0 ? QByteArray() : bytes.mid(split + 1);
    const QStringList formats = {QStringLiteral("text/plain"), QStringLiteral("text/uri-list"),
                                 QStringLiteral("x-kde-passwordManagerHint"),
                                 QStringLiteral("image/png")};
    DesktopCopy copy(formats, [&](const QString& format, qint64 limit) {
        QByteArray value = bytes;
        if (format == QLatin1String("text/uri-list")) {
            value = uriList;
        } else if (format == QLatin1String("x-kde-passwordManagerHint")) {
            value = hint;
        }
        return value.size() > limit ? Pasteboard::Read::tooLarge() : Pasteboard::Read::of(value);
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
