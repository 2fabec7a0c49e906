#include "Platform/ClipboardHistory/PasteboardWriter.h"

#include "Features/ClipboardHistory/CapturePolicy.h"

namespace vellomira {

const QString PasteboardWriter::plainTextType = QStringLiteral("public.utf8-plain-text");
const QString PasteboardWriter::fileURLType = QStringLiteral("public.file-url");
const QString PasteboardWriter::sourceType = CapturePolicy::sourceType.toString();
const QString PasteboardWriter::concealedType = CapturePolicy::concealedType.toString();

Pasteboard::Item PasteboardWriter::makeItem(const PasteboardItem& representations,
                                            bool concealed) const {
    Pasteboard::Item item;
    item.reserve(static_cast<size_t>(representations.size()) + 2);
    for (const PasteboardRepresentation& representation : representations) {
        // A stored source marker names whoever wrote the copy first; the marker written now
        // always names this program.
        if (representation.type != sourceType) {
            item.push_back(Pasteboard::Representation{representation.type, representation.data});
        }
    }
    item.push_back(Pasteboard::Representation{sourceType, sourceIdentifier_.toUtf8()});
    if (concealed) {
        item.push_back(Pasteboard::Representation{concealedType, QByteArray()});
    }
    return item;
}

std::vector<Pasteboard::Item> PasteboardWriter::makeItems(const QList<PasteboardItem>& items,
                                                          bool concealed) const {
    std::vector<Pasteboard::Item> result;
    result.reserve(static_cast<size_t>(items.size()));
    for (const PasteboardItem& item : items) {
        result.push_back(makeItem(item, concealed));
    }
    return result;
}

std::vector<Pasteboard::Item> PasteboardWriter::makePlainItems(const QStringList& texts,
                                                               bool concealed) const {
    return makeItems({PasteboardItem{PasteboardRepresentation{
                         plainTextType, texts.join(QLatin1Char('\n')).toUtf8()}}},
                     concealed);
}

std::optional<qint64>
PasteboardWriter::write(const std::shared_ptr<const Pasteboard::Prepared>& prepared) {
    pasteboard_->clearContents();
    if (!pasteboard_->writePrepared(prepared)) {
        return std::nullopt;
    }
    return pasteboard_->changeCount();
}

} // namespace vellomira
