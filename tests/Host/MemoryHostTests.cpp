#include "Host/Memory/MemoryFileSystem.h"
#include "Host/Memory/MemoryPasteboard.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

TEST(MemoryFileSystemTest, FailsOnDemandLikeADisk) {
    MemoryFileSystem files;
    ASSERT_TRUE(files.makePrivateDirectory(QStringLiteral("/root/items")));
    ASSERT_TRUE(files.writeAtomically(QStringLiteral("/root/index.json"), "kept"));

    files.setFull(true);
    QString error;
    EXPECT_FALSE(files.writeAtomically(QStringLiteral("/root/index.json"), "lost", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("space")));
    EXPECT_FALSE(files.makePrivateDirectory(QStringLiteral("/root/thumbs")));
    EXPECT_EQ(files.read(QStringLiteral("/root/index.json")), QByteArray("kept"));
    files.stopFailing();

    files.failUnder(QStringLiteral("/root/items"));
    EXPECT_FALSE(files.list(QStringLiteral("/root/items")));
    EXPECT_FALSE(files.remove(QStringLiteral("/root/items")));
    EXPECT_TRUE(files.list(QStringLiteral("/root")));
}
TEST(MemoryPasteboardTest, ReadsBelongToOneChangeAndTheContentsCanVanish) {
    MemoryPasteboard pasteboard;
    pasteboard.copy({{{QStringLiteral("public.utf8-plain-text"), "a"},
                      {QStringLiteral("public.html"), "<a>"}}});
    const qint64 count = pasteboard.changeCount();
    EXPECT_EQ(pasteboard.itemTypes(),
              (std::vector<QStringList>{
                  {QStringLiteral("public.utf8-plain-text"), QStringLiteral("public.html")}}));
    EXPECT_EQ(pasteboard.dataSize(count, 0, QStringLiteral("public.html")), 3);

    // Another program copies in the middle of the reads: the rest of them give nothing.
    pasteboard.vanishAfterReads(1);
    EXPECT_EQ(pasteboard.data(count, 0, QStringLiteral("public.utf8-plain-text")), QByteArray("a"));
    EXPECT_FALSE(pasteboard.data(count, 0, QStringLiteral("public.html")));
    EXPECT_NE(pasteboard.changeCount(), count);
    EXPECT_TRUE(pasteboard.itemTypes().empty());

    pasteboard.copyWithUnavailable({{{QStringLiteral("public.png"), "png"}}},
                                   {QStringLiteral("public.png")});
    EXPECT_FALSE(pasteboard.data(pasteboard.changeCount(), 0, QStringLiteral("public.png")));
}

TEST(MemoryPasteboardTest, WritesMoveTheCountUnlessRefused) {
    MemoryPasteboard pasteboard;
    pasteboard.clearContents();
    const qint64 cleared = pasteboard.changeCount();
    EXPECT_TRUE(pasteboard.writeItems({{{QStringLiteral("public.utf8-plain-text"), "x"}}}));
    EXPECT_GT(pasteboard.changeCount(), cleared);
    EXPECT_EQ(pasteboard.contents().size(), 1u);

    pasteboard.setRefusingWrites(true);
    pasteboard.clearContents();
    const qint64 before = pasteboard.changeCount();
    EXPECT_FALSE(pasteboard.writeItems({{{QStringLiteral("public.utf8-plain-text"), "y"}}}));
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_TRUE(pasteboard.contents().empty());
}

} // namespace
} // namespace vellomira
