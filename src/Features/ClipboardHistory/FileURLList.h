#pragma once

#include "Features/ClipboardHistory/PasteboardRepresentation.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <type_traits>

namespace vellomira {

// A long run of copied files kept as one representation instead of one pasteboard item per file:
// a file manager's copy of a hundred thousand files is one list of a few megabytes, and kept item
// by item it cost a payload file, an index entry and several allocations per file. The list is
// one item holding one representation of `type`, whose bytes are the URLs of the items it stands
// for, in order, separated by line feeds; each stands for an item holding that URL alone as
// "public.file-url". Whatever reads items (the fingerprint, the files of an entry, what is
// written back) reads the list as those items.
namespace FileURLList {

inline const QString type = QStringLiteral("app.vellomira.file-url-list");
// Runs shorter than this stay one item per file, as earlier versions kept every copy: a few
// files cost a few payload files.
inline constexpr qsizetype minimumRun = 16;

// Whether `item` is the list.
bool isList(const PasteboardItem& item);
// Whether `item` may join a list: one "public.file-url" and nothing else, with no line feed.
bool fits(const PasteboardItem& item);
// `items` with each run of at least `minimumRun` items that fit replaced by one list.
QList<PasteboardItem> packed(QList<PasteboardItem> items);

// How many items `item` stands for: the list's URLs, else one.
qsizetype itemCount(const PasteboardItem& item);
// The bytes a representation holds as the items it stands for hold them: a list without its
// separators.
qint64 payloadBytes(const PasteboardRepresentation& representation);

// Calls `each` with every URL of a list, in order, without copying it (the view lives as long as
// `list`); an `each` that returns a bool stops the walk by returning false.
template <typename Each>
void forEachURL(const QByteArray& list, Each&& each) {
    qsizetype start = 0;
    while (true) {
        const qsizetype end = list.indexOf('\n', start);
        const QByteArrayView url =
            QByteArrayView(list).sliced(start, (end < 0 ? list.size() : end) - start);
        if constexpr (std::is_same_v<decltype(each(url)), bool>) {
            if (!each(url)) {
                return;
            }
        } else {
            each(url);
        }
        if (end < 0) {
            return;
        }
        start = end + 1;
    }
}

} // namespace FileURLList

} // namespace vellomira
