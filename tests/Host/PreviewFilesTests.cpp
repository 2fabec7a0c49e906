#include "Host/PreviewFiles.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

// A kept list shows as its lines of local files, in order, each made a URL where it shows:
// line ends of either kind and spaces around a line are no part of it, and lines of other
// schemes or of nothing are no files.
TEST(PreviewFilesTest, AListShowsAsItsLinesOfLocalFiles) {
    struct Case {
        const char* name;
        QByteArray lines;
        QStringList paths;
    };
    const Case cases[] = {
        {"line feeds", "file:///a/uno.txt\nfile:///a/dos.txt", {u"/a/uno.txt"_s, u"/a/dos.txt"_s}},
        {"line ends of the desktop and a last line feed",
         "file:///a/uno.txt\r\nFILE:///a/dos\r\n",
         {u"/a/uno.txt"_s, u"/a/dos"_s}},
        {"spaces, links and empty lines",
         "\n  file:///a/uno.txt \nhttps://example.com/\n\n",
         {u"/a/uno.txt"_s}},
        {"encoded names", "file:///a/con%20espacio%C3%B1", {u"/a/con espacioñ"_s}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewFiles files;
        files.appendLines(c.lines);
        QStringList paths;
        for (const QUrl& url : files.toList()) {
            paths.append(url.toLocalFile());
        }
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(files.size(), c.paths.size());
        EXPECT_EQ(files.isEmpty(), c.paths.isEmpty());
    }
}

// Files given one by one, lists and the files of other previews follow each other in order,
// each with the title of what it came from; past either end there is nothing.
TEST(PreviewFilesTest, FilesOfSeveralEntriesKeepTheirOrderAndTitles) {
    const QUrl note = QUrl::fromLocalFile(u"/tmp/nota.txt"_s);
    PreviewFiles text(QList<QUrl>{note});
    text.setTitle(u"Una nota"_s);
    PreviewFiles list;
    list.appendLines("file:///b/1\nfile:///b/2\nfile:///b/3");
    PreviewFiles all;
    all.append(text);
    all.append(list);
    all.append(QUrl::fromLocalFile(u"/c/suelto"_s));

    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all.toList(), (QList<QUrl>{note, QUrl(u"file:///b/1"_s), QUrl(u"file:///b/2"_s),
                                         QUrl(u"file:///b/3"_s), QUrl(u"file:///c/suelto"_s)}));
    const QStringList titles{u"Una nota"_s, {}, {}, {}, {}};
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all.title(i), titles[i]) << i;
    }
    EXPECT_TRUE(all.at(-1).isEmpty());
    EXPECT_TRUE(all.at(5).isEmpty());
    EXPECT_TRUE(all.title(5).isEmpty());
    // A copy is the same files: the lines are shared, not parsed again.
    const PreviewFiles copy = all;
    EXPECT_EQ(copy.at(3), QUrl(u"file:///b/3"_s));
}

} // namespace
} // namespace vellomira
