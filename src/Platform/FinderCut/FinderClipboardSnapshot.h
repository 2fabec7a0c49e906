#pragma once

#include <QList>
#include <QUrl>
#include <QtGlobal>

namespace vellomira {

// The general pasteboard when it held nothing but files: its change count and the files.
struct FinderClipboardSnapshot {
    qint64 count = 0;
    // Normalized, in item order.
    QList<QUrl> files;

    friend bool operator==(const FinderClipboardSnapshot&,
                           const FinderClipboardSnapshot&) = default;
};

} // namespace vellomira
