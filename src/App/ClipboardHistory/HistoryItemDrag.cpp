#include "App/ClipboardHistory/HistoryItemDrag.h"

#include <QStringDecoder>

namespace vellomira::HistoryItemDrag {

QByteArray encode(const QList<QUuid>& ids) {
    QByteArray data;
    for (const QUuid& id : ids) {
        if (!data.isEmpty()) {
            data += '\n';
        }
        data += id.toByteArray(QUuid::WithoutBraces).toUpper();
    }
    return data;
}

std::optional<QList<QUuid>> decode(const QByteArray& data) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    QList<QUuid> ids;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QUuid id = QUuid::fromString(line);
        if (!id.isNull()) {
            ids.append(id);
        }
    }
    return ids;
}

} // namespace vellomira::HistoryItemDrag
