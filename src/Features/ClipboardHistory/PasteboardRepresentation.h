#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vellomira {

// One representation of one pasteboard item as captured: its type identifier and bytes.
// A copy is a list of pasteboard items, each a list of representations in pasteboard order.
struct PasteboardRepresentation {
    QString type;
    QByteArray data;

    friend bool operator==(const PasteboardRepresentation&,
                           const PasteboardRepresentation&) = default;
};

using PasteboardItem = QList<PasteboardRepresentation>;

} // namespace vellomira
