#include "Features/FinderCut/FinderClipboardProof.h"

#include "Support/CaseName.h"

#include <gtest/gtest.h>
#include <limits>

namespace vellomira {
namespace {

QUrl file(const char* path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

struct ProofCase {
    const char* name;
    QList<QUrl> expected;
    QList<QUrl> actual;
    std::int64_t before;
    std::int64_t after;
    bool matches;
};

class FinderClipboardProofTest : public ::testing::TestWithParam<ProofCase> {};

TEST_P(FinderClipboardProofTest, Decides) {
    const ProofCase& c = GetParam();
    EXPECT_EQ(FinderClipboardProof::matches(c.expected, c.actual, c.before, c.after), c.matches);
}

constexpr std::int64_t maxCount = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, FinderClipboardProofTest,
    ::testing::Values(
        ProofCase{"SameFilesOneWrite", {file("/a/x.txt")}, {file("/a/x.txt")}, 4, 5, true},
        ProofCase{"OtherOrder",
                  {file("/a/x"), file("/a/y"), file("/b/z")},
                  {file("/b/z"), file("/a/x"), file("/a/y")},
                  4,
                  5,
                  true},
        ProofCase{"TwoWrites", {file("/a/x")}, {file("/a/x")}, 4, 6, false},
        ProofCase{"NoWrite", {file("/a/x")}, {file("/a/x")}, 4, 4, false},
        ProofCase{"CountWentBack", {file("/a/x")}, {file("/a/x")}, 4, 3, false},
        ProofCase{"CountCanNotAdvance", {file("/a/x")}, {file("/a/x")}, maxCount, maxCount, false},
        ProofCase{"NothingExpected", {}, {}, 4, 5, false},
        ProofCase{"FewerHeld", {file("/a/x"), file("/a/y")}, {file("/a/x")}, 4, 5, false},
        ProofCase{"MoreHeld", {file("/a/x")}, {file("/a/x"), file("/a/y")}, 4, 5, false},
        ProofCase{"OtherFile", {file("/a/x")}, {file("/a/y")}, 4, 5, false},
        ProofCase{"ExpectedFileTwice",
                  {file("/a/x"), file("/a/x")},
                  {file("/a/x"), file("/a/x")},
                  4,
                  5,
                  false},
        ProofCase{"HeldFileTwice",
                  {file("/a/x"), file("/a/y")},
                  {file("/a/x"), file("/a/x")},
                  4,
                  5,
                  false},
        ProofCase{"NotAFileUrl",
                  {file("/a/x")},
                  {QUrl(QStringLiteral("https://example.com/a/x"))},
                  4,
                  5,
                  false},
        ProofCase{"ExpectedNotAFileUrl",
                  {QUrl(QStringLiteral("https://example.com/a/x"))},
                  {QUrl(QStringLiteral("https://example.com/a/x"))},
                  4,
                  5,
                  false},
        ProofCase{
            "DotSegmentsStandardized", {file("/a/./b/../x.txt")}, {file("/a/x.txt")}, 4, 5, true},
        ProofCase{"StandardizedFormsCollide",
                  {file("/a/x"), file("/a/b/../x")},
                  {file("/a/x"), file("/a/x")},
                  4,
                  5,
                  false},
        ProofCase{"FolderKeepsItsSlash",
                  {QUrl(QStringLiteral("file:///a/Folder/"))},
                  {QUrl(QStringLiteral("file:///a/Folder/"))},
                  4,
                  5,
                  true},
        ProofCase{"NonAsciiNames", {file("/a/caf\xC3\xA9")}, {file("/a/caf\xC3\xA9")}, 4, 5, true}),
    test::CaseName());

} // namespace
} // namespace vellomira
