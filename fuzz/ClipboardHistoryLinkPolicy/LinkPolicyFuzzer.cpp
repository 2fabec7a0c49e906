// Fetched pages and copied addresses: a page gives at most a short title and an https icon
// address, and an address is judged without crashing.
#include "Features/ClipboardHistory/LinkPolicy.h"
#include "Features/ClipboardHistory/TextCharacters.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellomira;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto title = LinkPolicy::title(bytes)) {
        if (title->isEmpty() || TextCharacters::count(*title) > LinkPolicy::maximumTitleLength) {
            std::abort();
        }
    }
    if (const auto icon =
            LinkPolicy::iconURL(bytes, QUrl(QStringLiteral("https://example.com/a/")))) {
        if (icon->scheme() != u"https") {
            std::abort();
        }
    }
    const QString text = QString::fromUtf8(bytes);
    LinkPolicy::allowsFetch(QUrl(text));
    LinkPolicy::isPublicAddress(text);
    return 0;
}
