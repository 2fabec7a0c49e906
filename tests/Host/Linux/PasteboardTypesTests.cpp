#include "Host/Linux/DesktopCopy.h"
#include "Host/Linux/PasteboardTypes.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <map>

namespace vellomira {
namespace {

using Formats = std::map<QString, QByteArray>;

QStringList names(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* name : list) {
        result.append(QString::fromLatin1(name));
    }
    return result;
}

Formats formatData(std::initializer_list<std::pair<const char*, QByteArray>> list) {
    Formats result;
    for (const auto& [name, bytes] : list) {
        result[QString::fromLatin1(name)] = bytes;
    }
    return result;
}

// What the program's capture sees of a desktop copy that offers `order` (with `data`).
std::vector<Pasteboard::Item> read(const QStringList& order, const Formats& data) {
    DesktopCopy copy(order, [&](const QString& format, qint64) {
        const auto it = data.find(format);
        return Pasteboard::Read::of(it == data.end() ? QByteArray() : it->second);
    });
    std::vector<Pasteboard::Item> items;
    const std::vector<QStringList> layout = copy.itemTypes(1 << 20);
    for (size_t i = 0; i < layout.size(); ++i) {
        Pasteboard::Item item;
        for (const QString& type : layout[i]) {
            const Pasteboard::Read read = copy.data(static_cast<int>(i), type, 1 << 20);
            if (read.outcome == Pasteboard::Read::Outcome::data) {
                item.push_back({type, read.bytes});
            }
        }
        items.push_back(item);
    }
    return items;
}

Pasteboard::Representation rep(const char* type, const QByteArray& data) {
    return {QString::fromLatin1(type), data};
}

TEST(PasteboardTypesTest, DesktopCopiesReadAsTheStoredTypes) {
    struct Case {
        const char* name;
        QStringList order;
        Formats data;
        std::vector<Pasteboard::Item> expected;
    };
    const std::vector<Case> cases = {
        {"textOffersOneTextType",
         names({"TARGETS", "text/plain", "UTF8_STRING", "text/plain;charset=utf-8", "TEXT"}),
         formatData({{"text/plain", "x"}, {"text/plain;charset=utf-8", "héllo"}}),
         {{rep("public.utf8-plain-text", "héllo")}}},
        {"richTextKeepsItsOrder",
         names({"text/html", "text/plain"}),
         formatData({{"text/html", "<b>x</b>"}, {"text/plain", "x"}}),
         {{rep("public.html", "<b>x</b>"), rep("public.utf8-plain-text", "x")}}},
        {"eachFileIsAnItem",
         names({"text/uri-list", "x-special/gnome-copied-files"}),
         formatData(
             {{"text/uri-list", "# comment\r\nfile:///a%20b\r\nfile:///c\r\nhttps://e.org/\r\n"},
              {"x-special/gnome-copied-files", "copy\nfile:///a%20b"}}),
         {{rep("public.file-url", "file:///a%20b"),
           rep("x-special/gnome-copied-files", "copy\nfile:///a%20b")},
          {rep("public.file-url", "file:///c")},
          {rep("public.url", "https://e.org/")}}},
        // As Thunar offers files.
        {"theFileManagersListWhereNoURIListIsOffered",
         names({"x-special/gnome-copied-files", "text/plain;charset=utf-8"}),
         formatData(
             {{"x-special/gnome-copied-files", QByteArray("copy\nfile:///a%20b\nfile:///c") + '\0'},
              {"text/plain;charset=utf-8", "/a b\n/c"}}),
         {{rep("public.file-url", "file:///a%20b"),
           rep("x-special/gnome-copied-files", "copy\nfile:///a%20b\nfile:///c"),
           rep("public.utf8-plain-text", "/a b\n/c")},
          {rep("public.file-url", "file:///c")}}},
        {"passwordHintIsTheConcealedMarker",
         names({"text/plain", "x-kde-passwordManagerHint"}),
         formatData({{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}),
         {{rep("public.utf8-plain-text", "hunter2"), rep("org.nspasteboard.ConcealedType", "")}}},
        {"otherHintValuesAreNotSecrets",
         names({"text/plain", "x-kde-passwordManagerHint"}),
         formatData({{"text/plain", "x"}, {"x-kde-passwordManagerHint", "public"}}),
         {{rep("public.utf8-plain-text", "x")}}},
        {"markersAndUnknownFormatsKeepTheirNames",
         names({"image/png", "org.nspasteboard.TransientType", "application/x-qt-image",
                "application/vnd.oasis.opendocument.text"}),
         formatData({{"image/png", "PNG"}, {"application/vnd.oasis.opendocument.text", "odt"}}),
         {{rep("public.png", "PNG"), rep("org.nspasteboard.TransientType", ""),
           rep("application/vnd.oasis.opendocument.text", "odt")}}},
        {"formatsWithoutDataAreLeftOut",
         names({"image/png", "text/html"}),
         formatData({{"text/html", "<p>"}}),
         {{rep("public.html", "<p>")}}},
        {"nothingOfferedIsNoItem", names({"TARGETS"}), {}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read(row.order, row.data), row.expected);
    }
}

TEST(PasteboardTypesTest, ItemsWriteAsDesktopFormatsThatReadBack) {
    const std::vector<Pasteboard::Item> written = {
        {rep("public.utf8-plain-text", "one"), rep("public.file-url", "file:///a"),
         rep("org.nspasteboard.source", "app.vellomira"),
         rep("org.nspasteboard.ConcealedType", "")},
        {rep("public.utf8-plain-text", "two"), rep("public.file-url", "file:///b"),
         rep("org.nspasteboard.source", "app.vellomira")},
    };
    const auto formats = PasteboardTypes::formats(written);
    Formats data;
    QStringList order;
    for (const auto& [format, bytes] : formats) {
        order.append(format);
        data[format] = bytes;
    }
    EXPECT_EQ(order, names({"text/plain;charset=utf-8", "text/plain", "org.nspasteboard.source",
                            "org.nspasteboard.ConcealedType", "x-kde-passwordManagerHint",
                            "text/uri-list"}));
    // One desktop copy holds one text: the first item's.
    EXPECT_EQ(data[QStringLiteral("text/plain")], QByteArray("one"));
    EXPECT_EQ(data[QStringLiteral("x-kde-passwordManagerHint")], QByteArray("secret"));
    EXPECT_EQ(data[QStringLiteral("text/uri-list")], QByteArray("file:///a\r\nfile:///b\r\n"));

    const std::vector<Pasteboard::Item> expected = {
        {rep("public.utf8-plain-text", "one"), rep("org.nspasteboard.source", "app.vellomira"),
         rep("org.nspasteboard.ConcealedType", ""), rep("public.file-url", "file:///a")},
        {rep("public.file-url", "file:///b")},
    };
    EXPECT_EQ(read(order, data), expected);
}

// As PCManFM copies them, with no text of their own: a program that reads only text gets every
// file, as a path.
TEST(PasteboardTypesTest, FilesWithoutATextWriteTheirPathsAsText) {
    const auto formats = PasteboardTypes::formats(
        {{rep("public.file-url", "file:///home/ana/informe%20final.pdf"),
          rep("x-special/gnome-copied-files", "copy\nfile:///home/ana/informe%20final.pdf")},
         {rep("public.file-url", "file:///home/ana/canci%C3%B3n.ogg")},
         {rep("public.url", "https://e.org/a%20b")}});
    const Formats data(formats.begin(), formats.end());
    const QByteArray paths =
        "/home/ana/informe final.pdf\n/home/ana/canción.ogg\nhttps://e.org/a%20b";
    EXPECT_EQ(data.at(QStringLiteral("text/plain")), paths);
    EXPECT_EQ(data.at(QStringLiteral("text/plain;charset=utf-8")), paths);
}

// The history's list of files writes as the items it stands for would, and each file's path reads
// as QUrl gives it, however its URI is spelt.
TEST(PasteboardTypesTest, AListOfFilesWritesAsItsFilesWithTheirPaths) {
    const std::vector<QByteArray> uris = {
        "file:///home/ana/informe%20final.pdf",
        "file:///home/ana/canci%C3%B3n.ogg",
        "file:///home/ana/canción.ogg",
        "file:///home/ana/100%25",
        "file:///home/ana/a%2",
        "file:///home/ana/a%zz",
        "file:///home/ana/a%2Fb",
        "file:///home/ana/raro%FF",
        "file:///home/ana/pregunta%3F?x=1",
        "file:///home/ana/almohadilla#parte",
        "file://servidor/compartido/a",
        "file:////servidor/compartido/b",
        "https://e.org/a%20b",
    };
    QByteArray list;
    std::vector<Pasteboard::Item> items;
    QByteArray uriList;
    QByteArrayList paths;
    for (const QByteArray& uri : uris) {
        list += (list.isEmpty() ? "" : "\n") + uri;
        items.push_back({rep(uri.startsWith("file:") ? "public.file-url" : "public.url", uri)});
        uriList += uri + "\r\n";
        const QUrl url = QUrl::fromEncoded(uri);
        paths.append(url.isLocalFile() ? url.toLocalFile().toUtf8() : uri);
    }
    const auto listFormats = PasteboardTypes::formats({{rep("app.vellomira.file-url-list", list)}});
    const Formats data(listFormats.begin(), listFormats.end());
    const auto itemFormats = PasteboardTypes::formats(items);
    EXPECT_EQ(data, Formats(itemFormats.begin(), itemFormats.end()));
    EXPECT_EQ(data.at(QStringLiteral("text/uri-list")), uriList);
    EXPECT_EQ(data.at(QStringLiteral("text/plain")), paths.join('\n'));
}

// Entries kept before every cut was kept as a copy may hold a cut in a file manager's form: each
// writes back as a copy of the same files, and whatever merely looks like one as it was kept.
TEST(PasteboardTypesTest, AKeptCutWritesBackAsACopy) {
    struct Case {
        const char* name;
        Pasteboard::Representation kept;
        const char* format;
        QByteArray written;
    };
    const std::vector<Case> cases = {
        {"gnomeList", rep("x-special/gnome-copied-files", "cut\nfile:///a\nfile:///b"),
         "x-special/gnome-copied-files", "copy\nfile:///a\nfile:///b"},
        {"mateListAsCajaWritesIt", rep("x-special/mate-copied-files", "cut\r\nfile:///a\r\n"),
         "x-special/mate-copied-files", "copy\r\nfile:///a\r\n"},
        {"listEndingAtANul", rep("x-special/gnome-copied-files", QByteArray("cut\0", 4)),
         "x-special/gnome-copied-files", QByteArray("copy\0", 5)},
        {"kdeMark", rep("application/x-kde-cutselection", QByteArray("1\0", 2)),
         "application/x-kde-cutselection", "0"},
        {"nautilusText",
         rep("public.utf8-plain-text", "x-special/nautilus-clipboard\ncut\nfile:///a\n"),
         "text/plain", "x-special/nautilus-clipboard\ncopy\nfile:///a\n"},
        {"listOfACopy", rep("x-special/gnome-copied-files", "copy\nfile:///a"),
         "x-special/gnome-copied-files", "copy\nfile:///a"},
        {"markOfACopy", rep("application/x-kde-cutselection", "0"),
         "application/x-kde-cutselection", "0"},
        {"textThatSaysCut", rep("public.utf8-plain-text", "cut\nfile:///a"), "text/plain",
         "cut\nfile:///a"},
        {"textWithAnotherHeader", rep("public.utf8-plain-text", "x-special/otra\ncut\n"),
         "text/plain", "x-special/otra\ncut\n"},
        {"unknownFormat", rep("application/x-otra-lista", "cut\nfile:///a"),
         "application/x-otra-lista", "cut\nfile:///a"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto formats = PasteboardTypes::formats({{row.kept}});
        const Formats data(formats.begin(), formats.end());
        ASSERT_EQ(data.count(QString::fromLatin1(row.format)), 1u);
        EXPECT_EQ(data.at(QString::fromLatin1(row.format)), row.written);
    }
}

TEST(PasteboardTypesTest, TheTableWorksBothWays) {
    for (const char* type : {"public.utf8-plain-text", "public.html", "public.rtf", "public.png",
                             "public.jpeg", "public.tiff", "com.compuserve.gif", "com.adobe.pdf"}) {
        SCOPED_TRACE(type);
        const QString format = PasteboardTypes::formatForType(QString::fromLatin1(type));
        EXPECT_TRUE(format.contains(QLatin1Char('/')));
        EXPECT_EQ(PasteboardTypes::typeForFormat(format), QString::fromLatin1(type));
    }
    EXPECT_EQ(PasteboardTypes::typeForFormat(QStringLiteral("text/calendar")),
              QStringLiteral("text/calendar"));
}

} // namespace
} // namespace vellomira
