#include "Features/ClipboardHistory/FileURLList.h"

#include "Features/ClipboardHistory/Fingerprint.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

const QString fileURL = u"public.file-url"_s;

PasteboardItem file(int i) {
    return {{fileURL, "file:///home/ana/f" + QByteArray::number(i)}};
}

QList<PasteboardItem> files(int from, int count) {
    QList<PasteboardItem> items;
    for (int i = from; i < from + count; ++i) {
        items.append(file(i));
    }
    return items;
}

// What a copy becomes, item by item: "u" a file's item kept as it is, "L<n>" a list of n files,
// "o" any other item.
QString shape(const QList<PasteboardItem>& items) {
    QStringList parts;
    for (const PasteboardItem& item : items) {
        parts.append(FileURLList::isList(item)
                         ? u"L"_s + QString::number(FileURLList::itemCount(item))
                     : FileURLList::fits(item) ? u"u"_s
                                               : u"o"_s);
    }
    return parts.join(u' ');
}

// Copies as programs make them. Whatever is packed, the copy keeps its fingerprint (entries of
// earlier versions, kept one item per file, know a new copy of the same files), its files and
// their bytes.
TEST(FileURLListTest, LongRunsOfFilesArePackedAndStillReadAsTheirItems) {
    const PasteboardItem text{{u"public.utf8-plain-text"_s, "nombres"}};
    PasteboardItem firstWithText = file(0);
    firstWithText.append(text.first());
    const PasteboardItem twoURLs{file(0).first(), file(1).first()};
    const PasteboardItem withLineFeed{{fileURL, "file:///home/ana/dos\nlineas"}};
    const PasteboardItem empty{{fileURL, ""}};
    const PasteboardItem webURL{{u"public.url"_s, "https://example.org/"}};

    struct Case {
        const char* name;
        QList<PasteboardItem> items;
        const char* shape;
    };
    const auto cat = [](std::initializer_list<QList<PasteboardItem>> parts) {
        QList<PasteboardItem> all;
        for (const QList<PasteboardItem>& part : parts) {
            all.append(part);
        }
        return all;
    };
    const Case cases[] = {
        {"aFewFilesStayApart", files(0, 15), "u u u u u u u u u u u u u u u"},
        {"sixteenFilesAreOneList", files(0, 16), "L16"},
        {"theDesktopsLayout", cat({{firstWithText}, files(1, 30)}), "o L30"},
        {"runsEitherSideOfAnotherItem", cat({files(0, 20), {text}, files(20, 17)}), "L20 o L17"},
        {"aShortRunAfterALongOne", cat({files(0, 16), {text}, files(16, 2)}), "L16 o u u"},
        {"itemsThatCannotJoinBreakTheRun",
         cat({files(0, 10),
              {withLineFeed},
              files(10, 10),
              {empty},
              {twoURLs},
              {webURL},
              files(20, 16)}),
         "u u u u u u u u u u o u u u u u u u u u u o o o L16"},
        {"nothing", {}, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QList<PasteboardItem> packed = FileURLList::packed(row.items);
        EXPECT_EQ(shape(packed), QString::fromLatin1(row.shape));
        EXPECT_EQ(Fingerprint::of(packed), Fingerprint::of(row.items));

        QList<QByteArray> urls;
        qsizetype items = 0;
        qint64 bytes = 0;
        qint64 bytesBefore = 0;
        for (const PasteboardItem& item : packed) {
            items += FileURLList::itemCount(item);
            for (const PasteboardRepresentation& representation : item) {
                bytes += FileURLList::payloadBytes(representation);
            }
            if (FileURLList::isList(item)) {
                FileURLList::forEachURL(
                    item.first().data, [&](QByteArrayView url) { urls.append(url.toByteArray()); });
            } else if (FileURLList::fits(item)) {
                urls.append(item.first().data);
            }
        }
        QList<QByteArray> urlsBefore;
        for (const PasteboardItem& item : row.items) {
            for (const PasteboardRepresentation& representation : item) {
                bytesBefore += representation.data.size();
            }
            if (FileURLList::fits(item)) {
                urlsBefore.append(item.first().data);
            }
        }
        EXPECT_EQ(items, row.items.size());
        EXPECT_EQ(urls, urlsBefore);
        EXPECT_EQ(bytes, bytesBefore);
    }
}

} // namespace
} // namespace vellomira
