#include "Host/Linux/UriList.h"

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
