#include "Features/ClipboardHistory/ClipboardItem.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

ClipboardItem::Fields imageFields(bool isPrivate) {
    return ClipboardItem::Fields{
        .id = QUuid::createUuid(),
        .kind = ItemKind::image,
        .detail = ItemDetail::pixels(10, 20),
        .isPrivate = isPrivate,
        .text = QStringLiteral("abc"),
        .sourceBundleID = QStringLiteral("com.example.app"),
        .sourceName = QStringLiteral("Example"),
        .windowTitle = QStringLiteral("Window"),
        .copiedAt = Date{1000.5},
        .fingerprint = QStringLiteral("f"),
        .pasteboardTypes = {{QStringLiteral("public.png")}},
        .byteCount = 1234,
        .isFavorite = true,
        .linkTitle = QStringLiteral("Title"),
    };
}

TEST(ClipboardItemTest, APrivateEntryKeepsNothingThatShowsTheContent) {
    const ClipboardItem::Fields fields = imageFields(true);
    const ClipboardItem item = ClipboardItem::make(fields);
    EXPECT_TRUE(item.isPrivate);
    EXPECT_EQ(item.kind, ItemKind::other);
    EXPECT_EQ(item.detail, ItemDetail::none());
    EXPECT_EQ(item.text, QString());
    EXPECT_EQ(item.byteCount, 0);
    EXPECT_EQ(item.id, fields.id);
    EXPECT_EQ(item.fingerprint, fields.fingerprint);
    EXPECT_EQ(item.pasteboardTypes, fields.pasteboardTypes);
    EXPECT_EQ(item.sourceBundleID, fields.sourceBundleID);
    EXPECT_EQ(item.sourceName, fields.sourceName);
    EXPECT_EQ(item.windowTitle, fields.windowTitle);
    EXPECT_EQ(item.linkTitle, fields.linkTitle);
    EXPECT_TRUE(item.isFavorite);
}

TEST(ClipboardItemTest, AnOrdinaryEntryKeepsEveryFieldAndStartsWithBothDatesEqual) {
    const ClipboardItem item = ClipboardItem::make(imageFields(false));
    EXPECT_EQ(item.kind, ItemKind::image);
    EXPECT_EQ(item.detail, ItemDetail::pixels(10, 20));
    EXPECT_EQ(item.text, QStringLiteral("abc"));
    EXPECT_EQ(item.byteCount, 1234);
    EXPECT_EQ(item.firstCopiedAt, Date{1000.5});
    EXPECT_EQ(item.lastUsedAt, Date{1000.5});
}

TEST(ItemKindTest, TextValuesAreTheCaseNamesAndCaseSensitive) {
    const char* expected[] = {"text",  "richText", "link",          "email",      "color", "code",
                              "table", "image",    "screenshot",    "file",       "files", "folder",
                              "audio", "video",    "calendarEvent", "appContent", "other"};
    ASSERT_EQ(std::size(expected), allItemKinds.size());
    for (std::size_t i = 0; i < allItemKinds.size(); ++i) {
        EXPECT_STREQ(rawValue(allItemKinds[i]), expected[i]);
        EXPECT_EQ(itemKindFromRawValue(QString::fromUtf8(expected[i])), allItemKinds[i]);
    }
    EXPECT_EQ(itemKindFromRawValue(QStringLiteral("Image")), std::nullopt);
    EXPECT_EQ(itemKindFromRawValue(QStringLiteral("richtext")), std::nullopt);
    EXPECT_EQ(itemKindFromRawValue(QString()), std::nullopt);
}

TEST(ItemDetailTest, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(ItemDetail::lines(2), ItemDetail::lines(2));
    EXPECT_NE(ItemDetail::lines(2), ItemDetail::fileCount(2));
    EXPECT_NE(ItemDetail::pixels(2, 3), ItemDetail::pixels(3, 2));
    EXPECT_NE(ItemDetail::none(), ItemDetail::events(0));
    EXPECT_NE(ItemDetail::color(ColorValue{1, 1, 1, 1}), ItemDetail::color(ColorValue{1, 1, 1, 0}));
}

} // namespace
} // namespace vellomira
