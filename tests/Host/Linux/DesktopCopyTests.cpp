#include "Host/Linux/DesktopCopy.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace vellomira {
namespace {

using Outcome = Pasteboard::Read::Outcome;

const QString plainText = QStringLiteral("public.utf8-plain-text");
const QString fileURL = QStringLiteral("public.file-url");
const QString url = QStringLiteral("public.url");
const QString html = QStringLiteral("public.html");

// A copy whose owner serves `data`, fails the formats in `failing`, and counts what it is asked.
struct DesktopCopyTest : ::testing::Test {
    std::map<QString, QByteArray> data{
        {QStringLiteral("text/uri-list"), "file:///a\r\nfile:///b\r\nhttps://e.org/\r\n"},
        {QStringLiteral("text/plain"), "a b"},
        {QStringLiteral("text/html"), "<p>a b</p>"},
        {QStringLiteral("x-kde-passwordManagerHint"), "secret"},
        {QStringLiteral("org.nspasteboard.TransientType"), ""}};
    QStringList failing;
    QStringList asked;
    DesktopCopy copy{{QStringLiteral("TARGETS"), QStringLiteral("text/uri-list"),
                      QStringLiteral("text/plain"), QStringLiteral("text/html"),
                      QStringLiteral("x-kde-passwordManagerHint"),
                      QStringLiteral("org.nspasteboard.TransientType")},
                     [this](const QString& format, qint64 limit) {
                         asked.append(format);
                         if (failing.contains(format)) {
                             return Pasteboard::Read::failed();
                         }
                         return Pasteboard::Read::within(data[format], limit);
                     }};
};

TEST_F(DesktopCopyTest, TypesCostTheHintAloneAndItemsTheListOnce) {
    EXPECT_EQ(copy.types(),
              QStringList({url, plainText, html, QStringLiteral("org.nspasteboard.ConcealedType"),
                           QStringLiteral("org.nspasteboard.TransientType")}));
    EXPECT_EQ(asked, QStringList{QStringLiteral("x-kde-passwordManagerHint")});

    const std::vector<QStringList> items = copy.itemTypes(1000);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1], QStringList{fileURL});
    EXPECT_EQ(items[2], QStringList{url});
    EXPECT_EQ(copy.data(1, fileURL, 1000).bytes, QByteArray("file:///b"));
    EXPECT_EQ(copy.data(0, fileURL, 1000).bytes, QByteArray("file:///a"));
    EXPECT_EQ(copy.data(2, url, 1000).bytes, QByteArray("https://e.org/"));
    EXPECT_EQ(copy.data(0, fileURL, 5).outcome, Outcome::tooLarge);
    EXPECT_EQ(asked, QStringList({QStringLiteral("x-kde-passwordManagerHint"),
                                  QStringLiteral("text/uri-list")}));
}

// A file manager that tells its files only in its own list, here of a cut (Thunar's is GNOME's,
// Caja's MATE's): the list is asked for once, and kept as a copy of the files.
TEST(DesktopCopyFilesTest, TheFileManagersListIsAskedForOnceAndKeptAsACopy) {
    for (const QString& copiedFiles : {QStringLiteral("x-special/gnome-copied-files"),
                                       QStringLiteral("x-special/mate-copied-files")}) {
        SCOPED_TRACE(copiedFiles.toStdString());
        QStringList asked;
        DesktopCopy copy{{QStringLiteral("TARGETS"), copiedFiles},
                         [&](const QString& format, qint64) {
                             asked.append(format);
                             return Pasteboard::Read::of("cut\nfile:///a\nfile:///b\n");
                         }};
        EXPECT_EQ(copy.types(), QStringList({url, copiedFiles}));
        EXPECT_TRUE(asked.isEmpty());

        ASSERT_EQ(copy.itemTypes(1000),
                  std::vector<QStringList>({{fileURL, copiedFiles}, {fileURL}}));
        EXPECT_EQ(copy.data(1, fileURL, 1000).bytes, QByteArray("file:///b"));
        EXPECT_EQ(copy.data(0, copiedFiles, 1000).bytes, QByteArray("copy\nfile:///a\nfile:///b"));
        EXPECT_EQ(copy.data(0, copiedFiles, 10).outcome, Outcome::tooLarge);
        EXPECT_EQ(asked, QStringList{copiedFiles});
    }
}

// PCManFM takes the first read of its list of files cut for the paste, and gives the clipboard
// up. During a cut that list is never asked for: the files come from the URI list and are kept
// as copied, without the mark, which would make a later paste of them a move. A copy reads as it
// always did.
TEST(DesktopCopyCutTest, TheListOfFilesCutIsLeftToThePaste) {
    const QString copiedFiles = QStringLiteral("x-special/gnome-copied-files");
    const QString marker = QStringLiteral("application/x-kde-cutselection");
    const QString uriList = QStringLiteral("text/uri-list");
    const QString text = QStringLiteral("text/plain");
    const QByteArray copied = "copy\nfile:///a\nfile:///b";
    struct Case {
        const char* name;
        QStringList formats;
        std::map<QString, QByteArray> data;
        std::vector<QStringList> items;
        // What the entry keeps of the file managers' list; absent where it keeps none.
        std::optional<QByteArray> kept;
        bool listAsked;
    };
    const std::vector<Case> cases = {
        {"pcmanfm",
         {uriList, copiedFiles, marker},
         {{uriList, QByteArray("file:///a\nfile:///b\0", 20)},
          {copiedFiles, QByteArray("cut\nfile:///a\nfile:///b\0", 24)},
          {marker, QByteArray("1\0", 2)}},
         {{fileURL, copiedFiles}, {fileURL}},
         copied,
         false},
        {"listFirst",
         {copiedFiles, uriList, text, marker},
         {{uriList, "file:///a\r\nfile:///b\r\n"},
          {copiedFiles, "cut\nfile:///a\nfile:///b\n"},
          {text, "/a\n/b"},
          {marker, "1"}},
         {{copiedFiles, fileURL, plainText}, {fileURL}},
         copied,
         false},
        {"unreadableMark",
         {uriList, copiedFiles, marker},
         {{uriList, "file:///a\r\nfile:///b\r\n"}, {copiedFiles, "cut\nfile:///a\nfile:///b"}},
         {{fileURL, copiedFiles}, {fileURL}},
         copied,
         false},
        {"noURIList",
         {copiedFiles, marker, text},
         {{copiedFiles, "cut\nfile:///a\nfile:///b"}, {marker, "1"}, {text, "/a\n/b"}},
         {{plainText}},
         std::nullopt,
         false},
        {"copy",
         {uriList, copiedFiles, marker},
         {{uriList, "file:///a\r\nfile:///b\r\n"}, {copiedFiles, copied}, {marker, "0"}},
         {{fileURL, copiedFiles, marker}, {fileURL}},
         copied,
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QStringList asked;
        DesktopCopy copy{row.formats, [&](const QString& format, qint64 limit) {
                             asked.append(format);
                             const auto it = row.data.find(format);
                             return it == row.data.end()
                                        ? Pasteboard::Read::none()
                                        : Pasteboard::Read::within(it->second, limit);
                         }};
        copy.types();
        EXPECT_EQ(copy.itemTypes(1000), row.items);
        const Pasteboard::Read list = copy.data(0, copiedFiles, 1000);
        if (row.kept) {
            EXPECT_EQ(list.bytes, *row.kept);
        } else {
            EXPECT_EQ(list.outcome, Outcome::none);
        }
        EXPECT_EQ(asked.contains(copiedFiles), row.listAsked) << asked.join(u' ').toStdString();
    }
}

TEST_F(DesktopCopyTest, AListOverTheLimitStaysWholeAndIsNotAskedForAgain) {
    ASSERT_EQ(copy.itemTypes(20),
              std::vector<QStringList>(
                  {{url, plainText, html, QStringLiteral("org.nspasteboard.ConcealedType"),
                    QStringLiteral("org.nspasteboard.TransientType")}}));
    EXPECT_EQ(copy.data(0, url, 20).outcome, Outcome::tooLarge);
    EXPECT_EQ(asked.count(QStringLiteral("text/uri-list")), 1);
    EXPECT_EQ(copy.data(0, plainText, 20).bytes, QByteArray("a b"));
}

TEST_F(DesktopCopyTest, AnOwnerThatFailsToAnswerIsAskedNothingMore) {
    failing = {QStringLiteral("text/html")};
    copy.itemTypes(1000);
    EXPECT_EQ(copy.data(0, html, 1000).outcome, Outcome::failed);
    const qsizetype askedBefore = asked.size();
    EXPECT_EQ(copy.data(0, plainText, 1000).outcome, Outcome::failed);
    EXPECT_EQ(asked.size(), askedBefore);
}

// A program that ends while a list of many files is told apart does not wait for the rest of
// it: asked every few thousand files, the telling stops once abandoned.
TEST(DesktopCopyEndingTest, AListOfManyFilesIsToldApartNoFurtherOnceAbandoned) {
    QByteArray list;
    for (int i = 0; i < 10000; ++i) {
        list += "file:///copia/" + QByteArray::number(i) + "\r\n";
    }
    const auto reader = [&list](const QString&, qint64 limit) {
        return Pasteboard::Read::within(list, limit);
    };
    const QStringList formats{QStringLiteral("text/uri-list")};
    int asked = 0;
    DesktopCopy ending(formats, reader, [&asked] { return ++asked > 1; });
    EXPECT_LE(ending.itemTypes(1 << 20).size(), 4096u);
    DesktopCopy going(formats, reader, [] { return false; });
    EXPECT_EQ(going.itemTypes(1 << 20).size(), 10000u);
}

} // namespace
} // namespace vellomira
