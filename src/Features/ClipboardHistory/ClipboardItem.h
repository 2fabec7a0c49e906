#pragma once

#include "Features/ClipboardHistory/ItemDetail.h"
#include "Features/ClipboardHistory/ItemKind.h"
#include "Support/Date.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace vellomira {

// One history entry. Fields are in the order the saved form writes them.
struct ClipboardItem {
    QUuid id;
    ItemKind kind = ItemKind::other;
    ItemDetail detail;
    bool isPrivate = false;
    // Display and search text; empty for private entries.
    QString text;
    std::optional<QString> sourceBundleID;
    std::optional<QString> sourceName;
    std::optional<QString> windowTitle;
    Date firstCopiedAt;
    Date lastUsedAt;
    QString fingerprint;
    // One list per pasteboard item; counted through in order, the n-th type is that of payload
    // file n.
    QList<QStringList> pasteboardTypes;
    qint64 byteCount = 0;
    bool isFavorite = false;
    std::optional<QString> linkTitle;

    struct Fields {
        QUuid id;
        ItemKind kind = ItemKind::other;
        ItemDetail detail;
        bool isPrivate = false;
        QString text;
        std::optional<QString> sourceBundleID;
        std::optional<QString> sourceName;
        std::optional<QString> windowTitle;
        Date copiedAt;
        QString fingerprint;
        QList<QStringList> pasteboardTypes;
        qint64 byteCount = 0;
        bool isFavorite = false;
        std::optional<QString> linkTitle;
    };

    // A new entry: both dates take `copiedAt`. A private entry keeps nothing that shows what
    // was copied: its kind becomes `other`, its detail `none`, its text empty and its byte
    // count 0, whatever was passed.
    static ClipboardItem make(Fields fields);

    friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

} // namespace vellomira

Q_DECLARE_TYPEINFO(vellomira::ClipboardItem, Q_RELOCATABLE_TYPE);
