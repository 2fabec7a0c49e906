// Another program's clipboard: a URI list and a password-manager hint of any content, read
// into items and written back.
#include "Host/Linux/PasteboardTypes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellomira;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.indexOf('\0');
    const QByteArray uriList = split < 0 ? bytes : bytes.left(split);
    const QByteArray hint = split < 0 ? QByteArray() : bytes.mid(split + 1);
    const PasteboardTypes::Reader read = [&](const QString& format) {
        if (format == QLatin1String("text/uri-list")) {
            return uriList;
        }
        if (format == QLatin1String("x-kde-passwordManagerHint")) {
            return hint;
        }
        return bytes;
    };
    const QStringList formats = {QStringLiteral("text/plain"), QStringLiteral("text/uri-list"),
                                 QStringLiteral("x-kde-passwordManagerHint"),
                                 QStringLiteral("image/png")};
    std::vector<Pasteboard::Item> items;
    for (const auto& layout : PasteboardTypes::layout(formats, read)) {
        Pasteboard::Item item;
        for (const auto& entry : layout) {
            if (const auto value = PasteboardTypes::data(entry, read)) {
                item.push_back({entry.type, *value});
            }
        }
        items.push_back(item);
    }
    PasteboardTypes::formats(items);
    return 0;
}
