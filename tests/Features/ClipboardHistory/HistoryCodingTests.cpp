#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Features/ClipboardHistory/HistoryDecodingError.h"
#include "Features/ClipboardHistory/HistoryIndex.h"

#include "Support/CaseName.h"
#include "Support/Fixtures.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

QUuid uuid(const char* text) {
    return *HistoryCoding::parseUuid(text);
}

QString fingerprintOf(char c) {
    // The fixture's fingerprints are SHA-256 digests of one letter each.
    switch (c) {
    case 'a':
        return QStringLiteral("ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
    case 'b':
        return QStringLiteral("3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d");
    case 'c':
        return QStringLiteral("2e7d2c03a9507ae265ecf5b5356885a53393a2029d241394997265a1a25aefc6");
    default:
        return QStringLiteral("18ac3e7343f016890c510e93f935261169d9e3f565436429830faf0934f4f8e4");
    }
}

HistoryIndex fixtureIndex() {
    ClipboardItem text;
    text.id = uuid("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    text.kind = ItemKind::text;
    text.detail = ItemDetail::lines(2);
    text.text = QStringLiteral("Hola\nmundo \"ñ\" \\ fin");
    text.sourceBundleID = QStringLiteral("com.apple.TextEdit");
    text.sourceName = QStringLiteral("TextEdit");
    text.windowTitle = QStringLiteral("Sin título");
    text.firstCopiedAt = Date{787000000.25};
    text.lastUsedAt = Date{787003200.123456};
    text.fingerprint = fingerprintOf('a');
    text.pasteboardTypes = {
        {QStringLiteral("public.utf8-plain-text"), QStringLiteral("public.rtf")}};
    text.byteCount = 42;
    text.isFavorite = true;
    text.linkTitle = QStringLiteral("Título");

    ClipboardItem secret;
    secret.id = uuid("0B3C9E4A-77D2-4F1E-9A61-2C5D8E0F1A2B");
    secret.kind = ItemKind::other;
    secret.isPrivate = true;
    secret.firstCopiedAt = Date{787000000};
    secret.lastUsedAt = Date{787000100.5};
    secret.fingerprint = fingerprintOf('b');
    secret.pasteboardTypes = {{QStringLiteral("public.utf8-plain-text"),
                               QStringLiteral("org.nspasteboard.ConcealedType")},
                              {QStringLiteral("public.html")}};

    ClipboardItem color;
    color.id = uuid("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D");
    color.kind = ItemKind::color;
    color.detail = ItemDetail::color(ColorValue{1, 0.5, 0, 0.8});
    color.text = QStringLiteral("#FF8000CC");
    color.sourceName = QStringLiteral("Figma");
    color.firstCopiedAt = Date{-12.5};
    color.lastUsedAt = Date{1e-7};
    color.fingerprint = fingerprintOf('c');
    color.byteCount = 9;

    ClipboardItem image;
    image.id = uuid("FFFFFFFF-0000-4000-8000-000000000001");
    image.kind = ItemKind::image;
    image.detail = ItemDetail::pixels(640, 480);
    image.firstCopiedAt = Date{786000000};
    image.lastUsedAt = Date{786000000};
    image.fingerprint = fingerprintOf('d');
    image.pasteboardTypes = {{QStringLiteral("public.png"), QStringLiteral("public.tiff")}};
    image.byteCount = 9007199254740993; // beyond what a double holds exactly

    const ItemList work{uuid("5E1D2C3B-4A59-4687-9766-554433221100"),
                        QStringLiteral("Trabajo"),
                        {text.id, color.id}};
    const ItemList empty{QUuid(), QStringLiteral("Vacía"), {}};
    return HistoryIndex::make({text, secret, color, image}, {work, empty});
}

TEST(HistoryIndexCodingTest, WritesTheFixtureByteForByte) {
    EXPECT_EQ(
        fixtureIndex().encoded().toStdString(),
        test::readFixture(QStringLiteral("ClipboardHistory/history-index.json")).toStdString());
}

TEST(HistoryIndexCodingTest, ReadsTheFixtureBack) {
    const HistoryIndex decoded = HistoryIndex::decoded(
        test::readFixture(QStringLiteral("ClipboardHistory/history-index.json")));
    const HistoryIndex expected = fixtureIndex();
    ASSERT_EQ(decoded.items.size(), expected.items.size());
    for (qsizetype i = 0; i < expected.items.size(); ++i) {
        EXPECT_EQ(decoded.items[i], expected.items[i]) << "item " << i;
    }
    EXPECT_EQ(decoded, expected);
}

// A long history repeats a handful of applications and type lists: read back, the entries share
// one copy of each instead of holding thousands, and the values stay equal to what was written.
TEST(HistoryIndexCodingTest, EntriesReadBackShareTheValuesTheyRepeat) {
    HistoryIndex written = fixtureIndex();
    ClipboardItem again = written.items[0];
    again.id = uuid("11111111-2222-4333-8444-555555555555");
    again.text = QStringLiteral("otra");
    ClipboardItem other = written.items[3];
    other.id = uuid("66666666-7777-4888-8999-AAAAAAAAAAAA");
    const HistoryIndex decoded = HistoryIndex::decoded(
        HistoryIndex::make({written.items[0], again, written.items[3], other}, {}).encoded());
    ASSERT_EQ(decoded.items.size(), 4);
    const ClipboardItem& first = decoded.items[0];
    const ClipboardItem& second = decoded.items[1];
    EXPECT_EQ(second.pasteboardTypes, written.items[0].pasteboardTypes);
    EXPECT_TRUE(second.pasteboardTypes.isSharedWith(first.pasteboardTypes));
    EXPECT_TRUE(decoded.items[3].pasteboardTypes.isSharedWith(decoded.items[2].pasteboardTypes));
    EXPECT_FALSE(first.pasteboardTypes.isSharedWith(decoded.items[2].pasteboardTypes));
    EXPECT_EQ(second.sourceBundleID->constData(), first.sourceBundleID->constData());
    EXPECT_EQ(second.sourceName->constData(), first.sourceName->constData());
    EXPECT_NE(second.text.constData(), first.text.constData());
}

TEST(HistoryIndexCodingTest, ReadsKeysInAnyOrderWithNullsUnknownKeysAndANewerVersion) {
    const HistoryIndex decoded = HistoryIndex::decoded(
        test::readFixture(QStringLiteral("ClipboardHistory/history-index-lenient.json")));
    EXPECT_EQ(decoded.version, 2);
    ASSERT_EQ(decoded.items.size(), 1);
    const ClipboardItem& item = decoded.items[0];
    EXPECT_EQ(item.id, uuid("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(item.detail, ItemDetail::lines(1));
    // Decoding takes the stored fields as they are: only building a new entry blanks them.
    EXPECT_TRUE(item.isPrivate);
    EXPECT_EQ(item.text, QStringLiteral("secreto"));
    EXPECT_EQ(item.sourceBundleID, std::nullopt);
    EXPECT_EQ(item.sourceName, std::nullopt);
    EXPECT_EQ(item.windowTitle, std::nullopt);
    EXPECT_EQ(item.linkTitle, std::nullopt);
    EXPECT_EQ(item.lastUsedAt, Date{787000001});
    EXPECT_TRUE(decoded.lists.isEmpty());
}

// An entry of files kept before its text was cut held the path of every file: read, it keeps
// the first 10,000 characters of them, as a new one would, so the index written at the next
// change no longer holds the whole list. Its payload still names every file; other kinds of
// entry keep their text as it was.
TEST(HistoryIndexCodingTest, EntriesOfFilesKeptWithEveryPathReadWithTheirTextCut) {
    QStringList paths;
    for (int i = 0; i < 2000; ++i) {
        paths.append(QStringLiteral("/home/ana/Fotos/viaje-%1.jpg").arg(i));
    }
    const QString all = paths.join(u'\n');
    QByteArray escaped = all.toUtf8();
    escaped.replace("\n", "\\n");
    const auto document = [&](const char* kind, const char* detail) {
        return QByteArray(R"({"version":1,"items":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
                          R"("kind":")") +
               kind + R"(","detail":)" + detail + R"(,"isPrivate":false,"text":")" + escaped +
               R"(","sourceName":"Archivos","firstCopiedAt":787000000,"lastUsedAt":787000000,)"
               R"("fingerprint":"ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb",)"
               R"("pasteboardTypes":[["public.file-url","x-special/gnome-copied-files"],)"
               R"(["app.vellomira.file-url-list"]],"byteCount":61780,"isFavorite":false}],)"
               R"("lists":[]})";
    };
    struct Case {
        const char* kind;
        const char* detail;
        bool cut;
    };
    const Case cases[] = {
        {"files", R"({"fileCount":{"_0":2000}})", true},
        {"folder", R"({"fileCount":{"_0":2000}})", true},
        {"file", R"({"none":{}})", true},
        {"text", R"({"lines":{"_0":2000}})", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.kind);
        const HistoryIndex decoded = HistoryIndex::decoded(document(row.kind, row.detail));
        ASSERT_EQ(decoded.items.size(), 1);
        const ClipboardItem& item = decoded.items[0];
        EXPECT_EQ(item.text, row.cut ? all.first(10000) : all);
        EXPECT_EQ(item.pasteboardTypes.size(), 2);
        const HistoryIndex again = HistoryIndex::decoded(decoded.encoded());
        EXPECT_EQ(again, decoded);
    }
}

// Each row breaks the fixture in one place; the whole document must then be refused.
struct BrokenDocument {
    const char* name;
    const char* original;
    const char* replacement;
    HistoryDecodingError::Kind kind;
    const char* path;
};

class HistoryIndexRefusal : public ::testing::TestWithParam<BrokenDocument> {};

TEST_P(HistoryIndexRefusal, RefusesTheWholeDocument) {
    const BrokenDocument& row = GetParam();
    QByteArray json = test::readFixture(QStringLiteral("ClipboardHistory/history-index.json"));
    ASSERT_EQ(json.count(row.original), 1);
    json.replace(row.original, row.replacement);
    // The read entry by entry gives up, and the whole read says what is wrong.
    EXPECT_FALSE(HistoryCoding::decodeIndexStreaming(json));
    try {
        HistoryIndex::decoded(json);
        FAIL() << "decoded a broken document";
    } catch (const HistoryDecodingError& error) {
        EXPECT_EQ(error.kind(), row.kind) << error.what();
        EXPECT_EQ(error.codingPath(), QString::fromUtf8(row.path)) << error.what();
    }
}

using Kind = HistoryDecodingError::Kind;

INSTANTIATE_TEST_SUITE_P(
    Faults, HistoryIndexRefusal,
    ::testing::Values(
        BrokenDocument{"KindInWrongCase", R"("kind":"image")", R"("kind":"Image")",
                       Kind::dataCorrupted, "items[3].kind"},
        BrokenDocument{"UnknownKind", R"("kind":"color")", R"("kind":"colour")",
                       Kind::dataCorrupted, "items[2].kind"},
        BrokenDocument{"MissingRequiredKey", R"(,"isFavorite":false}],)", "}],", Kind::keyNotFound,
                       "items[3]"},
        BrokenDocument{"IntegerWrittenAsDouble", R"("byteCount":42,)", R"("byteCount":42.0,)",
                       Kind::typeMismatch, "items[0].byteCount"},
        BrokenDocument{"IntegerTooLargeFor64Bits", R"("byteCount":42,)",
                       R"("byteCount":18446744073709551615,)", Kind::typeMismatch,
                       "items[0].byteCount"},
        BrokenDocument{"VersionAsDouble", R"("version":1,)", R"("version":1.0,)",
                       Kind::typeMismatch, "version"},
        BrokenDocument{"DetailCountAsString", R"({"_0":2})", R"({"_0":"2"})", Kind::typeMismatch,
                       "items[0].detail.lines._0"},
        BrokenDocument{"DateAsString", R"("firstCopiedAt":-12.5)", R"("firstCopiedAt":"-12.5")",
                       Kind::typeMismatch, "items[2].firstCopiedAt"},
        BrokenDocument{"BooleanAsNumber", R"("isPrivate":true)", R"("isPrivate":1)",
                       Kind::typeMismatch, "items[1].isPrivate"},
        BrokenDocument{"TextAsNull", R"("text":"#FF8000CC")", R"("text":null)", Kind::typeMismatch,
                       "items[2].text"},
        BrokenDocument{"OptionalStringAsNumber", R"("sourceName":"Figma")", R"("sourceName":7)",
                       Kind::typeMismatch, "items[2].sourceName"},
        BrokenDocument{"UuidWithBraces", R"("id":"A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D")",
                       R"("id":"{A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D}")", Kind::dataCorrupted,
                       "items[2].id"},
        BrokenDocument{"UuidWithoutHyphens", R"("5E1D2C3B-4A59-4687-9766-554433221100")",
                       R"("5E1D2C3B4A5946879766554433221100")", Kind::dataCorrupted, "lists[0].id"},
        BrokenDocument{"UuidWithNonHexDigit", R"(,"A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D"])",
                       R"(,"G1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D"])", Kind::dataCorrupted,
                       "lists[0].itemIDs[1]"},
        BrokenDocument{"DetailWithoutCase", R"({"none":{}})", R"({})", Kind::typeMismatch,
                       "items[1].detail"},
        BrokenDocument{"DetailWithTwoCases", R"({"lines":{"_0":2}})",
                       R"({"lines":{"_0":2},"table":{"rows":1,"columns":2}})", Kind::typeMismatch,
                       "items[0].detail"},
        BrokenDocument{"DetailPayloadNotObject", R"({"none":{}})", R"({"none":[]})",
                       Kind::typeMismatch, "items[1].detail.none"},
        BrokenDocument{"PixelsWithoutHeight", R"("width":640,"height":480)", R"("width":640)",
                       Kind::keyNotFound, "items[3].detail.pixels"},
        BrokenDocument{"ColourWithoutAlpha", R"(,"alpha":0.8)", "", Kind::keyNotFound,
                       "items[2].detail.color._0"},
        BrokenDocument{"PasteboardTypeNotString", R"(["public.html"])", R"([3])",
                       Kind::typeMismatch, "items[1].pasteboardTypes[1][0]"},
        BrokenDocument{"ListsMissing", R"(],"lists":[)", R"(],"listz":[)", Kind::keyNotFound, ""},
        BrokenDocument{"NotJson", R"("version":1,)", R"("version":1,,)", Kind::notJSON, ""},
        BrokenDocument{"TrailingGarbage", R"("Vacía","itemIDs":[]}]})",
                       R"("Vacía","itemIDs":[]}]}x)", Kind::notJSON, ""}),
    test::CaseName());

// The index is read entry by entry whenever the document allows it; what it reads must be what
// the whole document says, however the text is laid out.
TEST(HistoryIndexCodingTest, TheReadEntryByEntryGivesWhatTheDocumentSays) {
    const QByteArray fixture =
        test::readFixture(QStringLiteral("ClipboardHistory/history-index.json"));
    QByteArray spaced = fixture;
    spaced.replace("{", " {\n\t").replace("[", "[ ").replace(",", " ,\r\n").replace(":", " : ");
    const HistoryIndex empty{1, {}, {}};
    const struct {
        const char* name;
        QByteArray json;
        HistoryIndex expected;
    } rows[] = {
        {"as written", fixture, fixtureIndex()},
        {"white space around everything", spaced + "\n", fixtureIndex()},
        {"empty", R"({"version":1,"items":[],"lists":[]})", empty},
        {"keys in another order", R"({"lists":[],"items":[],"version":1})", empty},
        {"an escaped key", R"({"ver\u0073ion":1,"items":[],"lists":[]})", empty},
        {"an unknown key", R"({"version":1,"x":{"y":[1,{"z":null}]},"items":[],"lists":[]})",
         empty},
    };
    for (const auto& row : rows) {
        const std::optional<HistoryIndex> streamed = HistoryCoding::decodeIndexStreaming(row.json);
        ASSERT_TRUE(streamed) << row.name;
        EXPECT_EQ(*streamed, row.expected) << row.name;
    }
    EXPECT_TRUE(HistoryCoding::decodeIndexStreaming(
        test::readFixture(QStringLiteral("ClipboardHistory/history-index-lenient.json"))));
}

// A key given twice is read as the whole document reads it: the first one counts.
TEST(HistoryIndexCodingTest, AKeyGivenTwiceIsReadAsTheWholeDocumentReadsIt) {
    const QByteArray item = HistoryCoding::encode(fixtureIndex().items[0]);
    const QByteArray json = R"({"version":1,"items":[],"lists":[],"items":[)" + item + "]}";
    EXPECT_FALSE(HistoryCoding::decodeIndexStreaming(json));
    EXPECT_TRUE(HistoryIndex::decoded(json).items.isEmpty());
}

TEST(HistoryIndexCodingTest, AZeroByteAnywhereMakesTheDocumentUnreadable) {
    QByteArray json = test::readFixture(QStringLiteral("ClipboardHistory/history-index.json"));
    EXPECT_NO_THROW(HistoryIndex::decoded(json + " \n"));
    EXPECT_THROW(HistoryIndex::decoded(json + QByteArray(1, '\0') + "garbage"),
                 HistoryDecodingError);
    EXPECT_FALSE(HistoryCoding::decodeIndexStreaming(json + QByteArray(1, '\0')));
}

TEST(HistoryIndexCodingTest, NumbersReadAsTheirTextSays) {
    const struct {
        const char* json;
        double expected;
    } dates[] = {
        {"0e72", 0.0}, // a zero the parser's own reading gets wrong
        {"-0.0000e-5", -0.0},
        {"787000000.123456", 787000000.123456},
        {"7.87e+08", 787000000.0},
        {"787000000", 787000000.0},
        {"1e-320", 1e-320},
    };
    for (const auto& row : dates) {
        const QByteArray json =
            QByteArray(R"({"version":1,"items":[],"lists":[],"d":)") + row.json + "}";
        EXPECT_NO_THROW(HistoryIndex::decoded(json)) << row.json;
        const QByteArray color =
            QByteArray(R"({"red":)") + row.json + R"(,"green":0,"blue":0,"alpha":1})";
        const double red = HistoryCoding::decodeColorValue(color).red;
        EXPECT_EQ(red, row.expected) << row.json;
        EXPECT_EQ(std::signbit(red), std::signbit(row.expected)) << row.json;
    }
    EXPECT_THROW(HistoryCoding::decodeColorValue(R"({"red":1e400,"green":0,"blue":0,"alpha":1})"),
                 HistoryDecodingError);
    EXPECT_EQ(HistoryCoding::decodePixelSize(R"({"width":-0,"height":9223372036854775807})"),
              (PixelSize{0, 9223372036854775807}));
    EXPECT_THROW(HistoryCoding::decodePixelSize(R"({"width":9223372036854775808,"height":1})"),
                 HistoryDecodingError);
    EXPECT_THROW(HistoryCoding::decodePixelSize(R"({"width":4e1,"height":1})"),
                 HistoryDecodingError);
}

TEST(HistoryIndexCodingTest, DetailWithNoCaseKeySaysSo) {
    try {
        HistoryCoding::decodeItemDetail(R"({"other":{}})");
        FAIL();
    } catch (const HistoryDecodingError& error) {
        EXPECT_EQ(error.description(),
                  QStringLiteral("Invalid number of keys found, expected one."));
    }
}

TEST(HistoryIndexCodingTest, ADetailWithOneCaseKeyAndAnUnknownKeyReadsAsThatCase) {
    EXPECT_EQ(HistoryCoding::decodeItemDetail(R"({"lines":{"_0":4},"colour":{}})"),
              ItemDetail::lines(4));
}

struct DetailForm {
    const char* name;
    ItemDetail detail;
    const char* json;
};

class ItemDetailForms : public ::testing::TestWithParam<DetailForm> {};

TEST_P(ItemDetailForms, WriteAndReadBack) {
    const DetailForm& row = GetParam();
    EXPECT_EQ(HistoryCoding::encode(row.detail), QByteArray(row.json));
    EXPECT_EQ(HistoryCoding::decodeItemDetail(row.json), row.detail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemDetailForms,
    ::testing::Values(
        DetailForm{"None", ItemDetail::none(), R"({"none":{}})"},
        DetailForm{"Lines", ItemDetail::lines(3), R"({"lines":{"_0":3}})"},
        DetailForm{"Pixels", ItemDetail::pixels(1920, 1080),
                   R"({"pixels":{"width":1920,"height":1080}})"},
        DetailForm{"FileCount", ItemDetail::fileCount(12), R"({"fileCount":{"_0":12}})"},
        DetailForm{"Table", ItemDetail::table(4, 3), R"({"table":{"rows":4,"columns":3}})"},
        DetailForm{"Events", ItemDetail::events(2), R"({"events":{"_0":2}})"},
        DetailForm{"Color", ItemDetail::color(ColorValue{0.2, 0.4, 0.6, 1}),
                   R"({"color":{"_0":{"red":0.2,"green":0.4,"blue":0.6,"alpha":1}}})"}),
    test::CaseName());

TEST(ColorValueCodingTest, ReadsBackExactlyAndNeedsAllFourMembers) {
    const ColorValue color = ColorValue::fromHSL(200, 0.37, 0.61, 0.333);
    EXPECT_EQ(HistoryCoding::decodeColorValue(HistoryCoding::encode(color)), color);
    EXPECT_THROW(HistoryCoding::decodeColorValue(R"({"red":1,"green":1,"blue":1})"),
                 HistoryDecodingError);
}

TEST(PixelSizeCodingTest, IsAnObjectOfWidthAndHeight) {
    EXPECT_EQ(HistoryCoding::encode(PixelSize{3, 4}), QByteArray(R"({"width":3,"height":4})"));
    EXPECT_EQ(HistoryCoding::decodePixelSize(R"({"height":4,"width":3})"), (PixelSize{3, 4}));
}

TEST(ItemListCodingTest, WritesIdNameAndMembersInOrder) {
    const ItemList list{uuid("5e1d2c3b-4a59-4687-9766-554433221100"),
                        QStringLiteral("a\"b"),
                        {uuid("00000000-0000-0000-0000-00000000000a")}};
    const QByteArray json = R"({"id":"5E1D2C3B-4A59-4687-9766-554433221100","name":"a\"b",)"
                            R"("itemIDs":["00000000-0000-0000-0000-00000000000A"]})";
    EXPECT_EQ(HistoryCoding::encode(list), json);
    EXPECT_EQ(HistoryCoding::decodeItemList(json), list);
}

TEST(ClipboardItemCodingTest, AbsentOptionalStringsAreLeftOut) {
    ClipboardItem item = fixtureIndex().items[3];
    const QByteArray json = HistoryCoding::encode(item);
    for (const char* key : {"sourceBundleID", "sourceName", "windowTitle", "linkTitle"}) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    EXPECT_EQ(HistoryCoding::decodeClipboardItem(json), item);
}

TEST(ClipboardItemCodingTest, WritingANonFiniteDateFailsInsteadOfWritingBadJson) {
    ClipboardItem item = fixtureIndex().items[0];
    item.lastUsedAt = Date{std::numeric_limits<double>::infinity()};
    EXPECT_THROW(HistoryCoding::encode(item), std::domain_error);
}

} // namespace
} // namespace vellomira
