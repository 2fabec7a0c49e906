#pragma once

#include "Features/ClipboardHistory/PasteboardRepresentation.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>

namespace vellomira {

// The content fingerprint of one captured copy: 64 lower-case hexadecimal digits of a SHA-256
// digest, the same whenever the same content is copied again. The history de-duplicates by it
// and stores it, so the byte stream fed to the digest must never change:
//   for each pasteboard item i:  "item:" i 0x00
//     for each representation whose type is not ignored:  type 0x00 size 0x00 data
namespace Fingerprint {

// "org.nspasteboard.source": names the application that wrote the pasteboard, which must not
// make the same content a stranger to itself.
inline constexpr QStringView ignoredType = u"org.nspasteboard.source";

bool isIgnored(const QString& type);

// Once `abandoned` is true (asked every few thousand items: a copy of a million files takes a
// second) it digests no more and gives an empty string.
QString of(const QList<PasteboardItem>& items, const std::function<bool()>& abandoned = {});

} // namespace Fingerprint

} // namespace vellomira
