#include "Host/Linux/DesktopCopy.h"

#include <gtest/gtest.h>
#include <map>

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

// A file manager that tells its files only in its own list (Thunar).
TEST(DesktopCopyFilesTest, TheFileManagersListIsAskedForOnce) {
    const QString copiedFiles = QStringLiteral("x-special/gnome-copied-files");
    QStringList asked;
    DesktopCopy copy{{QStringLiteral("TARGETS"), copiedFiles}, [&](const QString& format, qint64) {
                         asked.append(format);
                         return Pasteboard::Read::of("cut\nfile:///a\nfile:///b\n");
                     }};
    EXPECT_EQ(copy.types(), QStringList({url, copiedFiles}));
    EXPECT_TRUE(asked.isEmpty());

    ASSERT_EQ(copy.itemTypes(1000), std::vector<QStringList>({{fileURL, copiedFiles}, {fileURL}}));
    EXPECT_EQ(copy.data(1, fileURL, 1000).bytes, QByteArray("file:///b"));
    EXPECT_EQ(copy.data(0, copiedFiles, 1000).bytes, QByteArray("cut\nfile:///a\nfile:///b"));
    EXPECT_EQ(copy.data(0, copiedFiles, 10).outcome, Outcome::tooLarge);
    EXPECT_EQ(asked, QStringList{copiedFiles});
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

} // namespace
} // namespace vellomira
