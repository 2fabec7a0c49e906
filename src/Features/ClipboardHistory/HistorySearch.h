#pragma once

#include "Features/ClipboardHistory/ClipboardItem.h"
#include "Features/ClipboardHistory/ItemKind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <vector>

namespace vellomira {

// Turns entries into searchable texts. Folding makes case, accents and character widths not
// matter (under the Spanish locale), so a folded query is found in a folded text by a plain
// substring test.
namespace HistorySearch {

// Lower-case, without diacritical marks, full- and half-width forms mapped to the ordinary
// ones.
QString normalize(const QString& text);

// Words added to every entry of the kind, so that "enlace" finds links whatever they say.
const QStringList& synonyms(ItemKind kind);
// Used instead of the kind's words for a private entry.
const QStringList& privateSynonyms();

// Source name and window title, then for an ordinary entry its first 5000 characters, its
// link title and its kind's words, or for a private entry only the private words; folded.
QString haystack(const ClipboardItem& item);

} // namespace HistorySearch

// The haystacks of a list of entries, in their order. Build it once per change of the
// entries; `filter` then answers each query without folding any entry again. Immutable once
// built, so any thread may read it.
class SearchIndex {
public:
    SearchIndex() = default;
    // `previous`, an index of an earlier state of the entries, lends the haystacks of the
    // entries whose searched texts have not changed since, so that only new and changed
    // entries are folded.
    explicit SearchIndex(const QList<ClipboardItem>& items, const SearchIndex* previous = nullptr);

    struct Entry {
        QUuid id;
        QString haystack;
    };

    qsizetype size() const { return ids_.size(); }
    // The entries in order, each with its folded haystack; made when asked for, since the
    // index keeps its haystacks only as the UTF-8 text it scans.
    QList<Entry> entries() const;

    // The entries whose haystack holds every word of the folded query, in index order; every
    // entry for a query without words.
    QList<QUuid> filter(const QString& query) const;

private:
    QList<QUuid> ids_;
    // What each haystack was folded from: the entry's text, held (it shares the entry's
    // characters) so that an unchanged text is known by its storage alone, and a hash of the
    // other searched fields.
    QList<QString> texts_;
    std::vector<std::size_t> fieldHashes_;
    // Every haystack in UTF-8, one after the other, each followed by a 0xFF byte, which UTF-8
    // never contains: one scan over this finds a word in all entries at once.
    QByteArray text_;
    std::vector<qsizetype> starts_;
};

} // namespace vellomira
