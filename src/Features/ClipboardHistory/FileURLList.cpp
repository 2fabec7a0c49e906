#include "Features/ClipboardHistory/FileURLList.h"

namespace vellomira::FileURLList {

namespace {

const QString fileURLType = QStringLiteral("public.file-url");

} // namespace

bool isList(const PasteboardItem& item) {
    return item.size() == 1 && item.first().type == type;
}

bool fits(const PasteboardItem& item) {
    return item.size() == 1 && item.first().type == fileURLType && !item.first().data.isEmpty() &&
           !item.first().data.contains('\n');
}

QList<PasteboardItem> packed(QList<PasteboardItem> items) {
    QList<PasteboardItem> result;
    qsizetype i = 0;
    while (i < items.size()) {
        qsizetype end = i;
        while (end < items.size() && fits(items[end])) {
            ++end;
        }
        if (end - i < minimumRun) {
            // Not a run long enough: the item stays as it is, and the search goes on after it.
            result.append(std::move(items[i]));
            ++i;
            continue;
        }
        qsizetype bytes = end - i - 1;
        for (qsizetype k = i; k < end; ++k) {
            bytes += items[k].first().data.size();
        }
        QByteArray list;
        list.reserve(bytes);
        for (qsizetype k = i; k < end; ++k) {
            if (k > i) {
                list += '\n';
            }
            list += items[k].first().data;
            // Let go as it is joined: a list of tens of megabytes is not held twice over.
            items[k] = PasteboardItem();
        }
        result.append(PasteboardItem{PasteboardRepresentation{type, std::move(list)}});
        i = end;
    }
    return result;
}

qsizetype itemCount(const PasteboardItem& item) {
    return isList(item) ? item.first().data.count('\n') + 1 : 1;
}

qint64 payloadBytes(const PasteboardRepresentation& representation) {
    if (representation.type != type) {
        return representation.data.size();
    }
    return representation.data.size() - representation.data.count('\n');
}

} // namespace vellomira::FileURLList
