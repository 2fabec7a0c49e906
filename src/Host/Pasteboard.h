#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vellomira {

// The system's general clipboard as the design sees it: each copy is a list of items, each
// item offers its data under one or more type identifiers, in the macOS form the history
// stores ("public.utf8-plain-text", "public.file-url", "org.nspasteboard.ConcealedType"). The
// change count moves whenever the contents change, also by this program's own writes. Main
// thread only.
class Pasteboard {
public:
    struct Representation {
        QString type;
        QByteArray data;

        friend bool operator==(const Representation&, const Representation&) = default;
    };
    using Item = std::vector<Representation>;

    virtual ~Pasteboard() = default;

    virtual qint64 changeCount() const = 0;

    // The types of every item of the current contents, in order; empty when there are none.
    virtual std::vector<QStringList> itemTypes() const = 0;

    // The data of one type of one item, read while the change count is still `changeCount`;
    // absent when the contents changed since, or the item gives no data for the type.
    virtual std::optional<QByteArray> data(qint64 changeCount, int item,
                                           const QString& type) const = 0;

    // The byte size of that data where the pasteboard knows it without reading it all.
    virtual std::optional<qint64> dataSize(qint64 changeCount, int item,
                                           const QString& type) const = 0;

    // Empties the pasteboard and takes ownership of it.
    virtual void clearContents() = 0;

    // Puts `items` on the pasteboard, which clearContents() emptied; false when it refused.
    virtual bool writeItems(const std::vector<Item>& items) = 0;
};

} // namespace vellomira
