// Feeds bytes to the reader of the file manager's localized strings resources.
#include "Features/FinderCut/StringsPropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)vellomira::StringsPropertyList::parse(
        bytes, {QStringLiteral("ME2"), QStringLiteral("N47_V2"), QStringLiteral("N66_V1")});
    return 0;
}
