#include "Features/ClipboardHistory/Fingerprint.h"

#include "Support/CaseName.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

PasteboardRepresentation representation(const char* type, QByteArray data) {
    return PasteboardRepresentation{QString::fromUtf8(type), std::move(data)};
}

// Digests fixed from the byte stream written out by hand (sha256sum over printf output), so
// that a change of layout shows here before it orphans every stored entry.
struct DigestCase {
    const char* name;
    QList<PasteboardItem> items;
    const char* digest;
};

class FingerprintDigests : public ::testing::TestWithParam<DigestCase> {};

TEST_P(FingerprintDigests, MatchTheByteStream) {
    EXPECT_EQ(Fingerprint::of(GetParam().items), QString::fromLatin1(GetParam().digest));
}

INSTANTIATE_TEST_SUITE_P(
    Literals, FingerprintDigests,
    ::testing::Values(
        // printf ''
        DigestCase{
            "NoItems", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // printf 'item:0\0public.utf8-plain-text\0003\0abc'
        DigestCase{"OneText",
                   {{representation("public.utf8-plain-text", "abc")}},
                   "f827287efa1129b696813b2c5f4afe772141c50c021b4afeb0445ae65d5606da"},
        // printf 'item:0\0'
        DigestCase{"OneEmptyItem",
                   {{}},
                   "83d365c04bed6cfec0413a87c9f993bfe4541c196e58a5e1d261fb7a344f502c"},
        // printf 'item:0\0item:1\0public.png\0000\0'
        DigestCase{"SourceMarkerAndEmptyData",
                   {{representation("org.nspasteboard.source", "com.example")},
                    {representation("public.png", "")}},
                   "319b482aeaf444fa069db2e4079ddf0ccd993bbf89fad38fbe1c81e314005846"}),
    test::CaseName());

TEST(FingerprintTest, TheSourceMarkerNeverChangesTheFingerprint) {
    const PasteboardItem plain{representation("public.utf8-plain-text", "hola")};
    PasteboardItem marked = plain;
    marked.prepend(representation("org.nspasteboard.source", "com.apple.Safari"));
    PasteboardItem otherMark = plain;
    otherMark.append(representation("org.nspasteboard.source", "org.mozilla.firefox"));
    EXPECT_EQ(Fingerprint::of({plain}), Fingerprint::of({marked}));
    EXPECT_EQ(Fingerprint::of({plain}), Fingerprint::of({otherMark}));
    // A type that only resembles the marker is content.
    PasteboardItem lookalike = plain;
    lookalike.append(representation("org.nspasteboard.Source", ""));
    EXPECT_NE(Fingerprint::of({plain}), Fingerprint::of({lookalike}));
}

TEST(FingerprintTest, OrderAndGroupingIntoItemsMatter) {
    const auto a = representation("public.utf8-plain-text", "a");
    const auto b = representation("public.html", "<b>a</b>");
    const QString together = Fingerprint::of({{a, b}});
    EXPECT_NE(together, Fingerprint::of({{b, a}}));
    EXPECT_NE(together, Fingerprint::of({{a}, {b}}));
    EXPECT_NE(Fingerprint::of({{}}), Fingerprint::of({{}, {}}));
    EXPECT_NE(Fingerprint::of({{}}), Fingerprint::of({}));
    // The size separates type from data: moving a byte across the boundary changes the digest.
    EXPECT_NE(Fingerprint::of({{representation("public.a", "bc")}}),
              Fingerprint::of({{representation("public.ab", "c")}}));
}

TEST(FingerprintTest, IsAlwaysSixtyFourLowerCaseHexDigits) {
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}$"));
    QByteArray large(3 * 1024 * 1024 + 7, '\xff');
    for (const QList<PasteboardItem>& items :
         {QList<PasteboardItem>{}, QList<PasteboardItem>{{representation("public.data", large)}},
          QList<PasteboardItem>{{representation("public.utf8-plain-text", "\xc3\xb1")}}}) {
        EXPECT_TRUE(form.match(Fingerprint::of(items)).hasMatch());
    }
}

// A program that ends while a copy of a million files is digested does not wait for the rest:
// the digest asks every few thousand files whether to go on, and once told to stop gives
// nothing. Asked and never told, it is the fingerprint it always was.
TEST(FingerprintTest, AnAbandonedDigestStopsWithinAFewThousandFilesAndGivesNothing) {
    QByteArray list;
    for (int i = 0; i < 20000; ++i) {
        list += (i > 0 ? "\nfile:///copia/" : "file:///copia/") + QByteArray::number(i);
    }
    const QList<PasteboardItem> items{{representation("app.vellomira.file-url-list", list)},
                                      {representation("public.utf8-plain-text", "fin")}};
    int asked = 0;
    EXPECT_EQ(Fingerprint::of(items, [&asked] { return ++asked > 2; }), QString());
    EXPECT_EQ(asked, 3);
    asked = 0;
    EXPECT_EQ(Fingerprint::of(items, [&asked] { return ++asked < 0; }), Fingerprint::of(items));
    EXPECT_GE(asked, 4);
}

} // namespace
} // namespace vellomira
