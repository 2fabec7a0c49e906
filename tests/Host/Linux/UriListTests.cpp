#include "Host/Linux/UriList.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using URIs = std::vector<QByteArray>;

TEST(UriListTest, ReadsTheURIsAsFileManagersWriteThem) {
    struct Case {
        const char* name;
        QByteArray list;
        URIs uris;
    };
    const std::vector<Case> cases = {
        {"crlf", "file:///a%20b\r\nfile:///c\r\n", {"file:///a%20b", "file:///c"}},
        {"lfWithoutAFinalOne", "file:///a%20b\nfile:///c", {"file:///a%20b", "file:///c"}},
        {"aTrailingNul",
         QByteArray("file:///a%20b\r\nfile:///c") + '\0',
         {"file:///a%20b", "file:///c"}},
        {"nothingAfterANul", QByteArray("file:///a") + '\0' + "file:///b\r\n", {"file:///a"}},
        {"commentsAndEmptyLines",
         "# copiado\r\n\r\nfile:///a\r\n#file:///b\r\n\r\n",
         {"file:///a"}},
        {"linesThatAreNotURIsAreLeftOutAlone",
         "informe.pdf\nfile:///a b\nfile:///c\rfile:///d\r\nhttps://e.org/\n/home/ana/f\n",
         {"https://e.org/"}},
        {"nonASCIIAsWritten",
         "file:///home/ana/canci\xc3\xb3n.txt",
         {"file:///home/ana/canci\xc3\xb3n.txt"}},
        {"empty", "", {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UriList::uris(row.list), row.uris);
    }
}

// Lines are judged as QUrl judges them, however they are spelt: what a file manager writes is
// read without asking QUrl, and must come out as QUrl would have it.
TEST(UriListTest, EachLineIsAURIAsQUrlWouldSay) {
    const QByteArray lines[] = {
        "file:///home/ana/informe%20final.pdf",
        "file:///home/ana/canci%C3%B3n.ogg",
        "file:///home/ana/canci\xc3\xb3n.ogg",
        "file:///home/ana/a b",
        "file:///home/ana/100%",
        "file:///home/ana/a%2",
        "file:///home/ana/a%zz",
        "file:///home/ana/a%2Fb",
        "file:///home/ana/pregunta?x=1",
        "file:///home/ana/almohadilla#parte",
        "file:///home/ana/dos##",
        "file:///home/ana/[corchetes]",
        "file:///home/ana/{llaves}",
        "file:///home/ana/a|b",
        "file:///home/ana/a\\b",
        "file:///home/ana/comillas\"",
        "file:///home/ana/-._~!$&'()*+,;=:@/",
        "file:///home/ana/tab\tulador",
        "file:////servidor/compartido",
        "file://servidor/compartido",
        "FILE:///MAYUSCULAS",
        "file:",
        "file:/",
        "file:///",
        "https://e.org/a%20b",
        "mailto:ana@e.org",
        "no es una URI",
        "/home/ana/ruta",
    };
    for (const QByteArray& line : lines) {
        SCOPED_TRACE(line.toStdString());
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        const bool isURI = url.isValid() && !url.scheme().isEmpty();
        EXPECT_EQ(UriList::uris(line),
                  isURI ? std::vector<QByteArray>{line} : std::vector<QByteArray>{});
        if (isURI) {
            EXPECT_EQ(UriList::isFileUri(line), url.isLocalFile());
        }
    }
}

TEST(UriListTest, CopiedFilesAreTheSameListAfterTheirOperation) {
    struct Case {
        const char* name;
        QByteArray data;
        std::optional<UriList::CopiedFiles> files;
        // As the list is kept and written back.
        QByteArray kept;
    };
    const std::vector<Case> cases = {
        {"asGnomeWritesIt", "copy\nfile:///a\nfile:///b",
         UriList::CopiedFiles{"copy", {"file:///a", "file:///b"}}, "copy\nfile:///a\nfile:///b"},
        {"cutWithATrailingNul", QByteArray("cut\nfile:///a\nfile:///b") + '\0',
         UriList::CopiedFiles{"cut", {"file:///a", "file:///b"}}, "cut\nfile:///a\nfile:///b"},
        {"crlfAndAComment", "copy\r\n# dos\r\nfile:///a\r\nnot a uri\r\n",
         UriList::CopiedFiles{"copy", {"file:///a"}}, "copy\nfile:///a"},
        {"noOperation", "file:///a\nfile:///b", std::nullopt, {}},
        {"anotherOperation", "move\nfile:///a", std::nullopt, {}},
        {"noFiles", "copy\n", std::nullopt, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::optional<UriList::CopiedFiles> files = UriList::copiedFiles(row.data);
        EXPECT_EQ(files, row.files);
        if (files) {
            EXPECT_EQ(UriList::copiedFilesData(*files), row.kept);
        }
    }
}

} // namespace
} // namespace vellomira
