// Files anyone may put in an applications folder or an icon theme: a desktop entry, its Exec
// line and an index.theme of any content.
#include "Host/Linux/DesktopEntryFile.h"
#include "Host/Linux/KeyFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellomira;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DesktopEntryFile::parse(bytes, {QStringLiteral("es_ES"), QStringLiteral("es")},
                            [](const QString& program) { return !program.isEmpty(); });
    DesktopEntryFile::program(QString::fromUtf8(bytes));
    const KeyFile theme(bytes);
    theme.value(QStringLiteral("Icon Theme"), QStringLiteral("Directories"));
    theme.localized(QStringLiteral("Icon Theme"), QStringLiteral("Name"), {QStringLiteral("es")});
    return 0;
}
