#pragma once

#include "Features/ClipboardHistory/PasteboardRepresentation.h"
#include "Host/Pasteboard.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace vellomira {

// Writes stored representations back to the pasteboard. Every item written carries the source
// marker with the program's identifier, and for private content the concealed marker, so
// that other clipboard tools and the program's own monitor recognise the write.
class PasteboardWriter {
public:
    static const QString plainTextType;
    static const QString fileURLType;
    static const QString sourceType;
    static const QString concealedType;

    PasteboardWriter(std::shared_ptr<Pasteboard> pasteboard, QString sourceIdentifier)
        : pasteboard_(std::move(pasteboard)), sourceIdentifier_(std::move(sourceIdentifier)) {}

    // The pasteboard items of `items`, one per list (drag items, and what choosing writes);
    // touches no pasteboard, so it may run on any thread.
    std::vector<Pasteboard::Item> makeItems(const QList<PasteboardItem>& items,
                                            bool concealed) const;
    // One plain-text item of the texts joined by line feeds; touches no pasteboard either.
    std::vector<Pasteboard::Item> makePlainItems(const QStringList& texts, bool concealed) const;
    // Writes what the two above made, as the pasteboard prepared it; the change count after the
    // write, or nothing when the pasteboard refused it.
    std::optional<qint64> write(const std::shared_ptr<const Pasteboard::Prepared>& prepared);

private:
    Pasteboard::Item makeItem(const PasteboardItem& representations, bool concealed) const;

    std::shared_ptr<Pasteboard> pasteboard_;
    QString sourceIdentifier_;
};

} // namespace vellomira
