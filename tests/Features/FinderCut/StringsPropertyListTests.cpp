#include "Features/FinderCut/StringsPropertyList.h"

#include "Support/CaseName.h"
#include "Support/Fixtures.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using Dictionary = std::map<QString, QString>;

struct ParseCase {
    const char* name;
    QByteArray bytes;
    std::optional<Dictionary> expected;
};

class StringsPropertyListTest : public ::testing::TestWithParam<ParseCase> {};

// Every key the cases use, and one that none of them holds.
const QStringList wantedKeys = {u"a"_qs, u"b"_qs, u"k"_qs, u"ME2"_qs, u"absent"_qs};

TEST_P(StringsPropertyListTest, Parses) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(StringsPropertyList::parse(c.bytes, wantedKeys), c.expected);
}

QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

const QByteArray xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

INSTANTIATE_TEST_SUITE_P(
    TextForm, StringsPropertyListTest,
    ::testing::Values(
        ParseCase{"Pairs", "\"a\" = \"1\";\n\"b\" = \"2\";",
                  Dictionary{{u"a"_qs, u"1"_qs}, {u"b"_qs, u"2"_qs}}},
        ParseCase{"Comments",
                  "/* block\n \"x\" = \"y\"; */ \"a\" = /* inline */ \"1\"; // line \"z\" = "
                  "\"w\";\n",
                  Dictionary{{u"a"_qs, u"1"_qs}}},
        ParseCase{"Escapes", R"("k" = "q\"s\\t\tn\nu\U00e9\U20AC o\101";)",
                  Dictionary{{u"k"_qs, u"q\"s\\t\tn\nu\u00e9\u20ac oA"_qs}}},
        ParseCase{"SingleQuotes", "'a' = 'it''s';", std::nullopt},
        ParseCase{"SingleQuotedValue", "'a' = 'x\"y';", Dictionary{{u"a"_qs, u"x\"y"_qs}}},
        ParseCase{"UnquotedWords", "ME2 = Copy.v1-x_y$:+/z;",
                  Dictionary{{u"ME2"_qs, u"Copy.v1-x_y$:+/z"_qs}}},
        ParseCase{"KeyAlone", "\"a\"; \"b\" = \"c\";",
                  Dictionary{{u"a"_qs, u"a"_qs}, {u"b"_qs, u"c"_qs}}},
        ParseCase{"LaterKeyWins", "\"a\" = \"1\"; \"a\" = \"2\";", Dictionary{{u"a"_qs, u"2"_qs}}},
        ParseCase{"Braced", "{ \"a\" = \"1\"; b = c; }\n",
                  Dictionary{{u"a"_qs, u"1"_qs}, {u"b"_qs, u"c"_qs}}},
        ParseCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF\"a\" = \"\xC3\xA9\";",
                  Dictionary{{u"a"_qs, u"\u00e9"_qs}}},
        ParseCase{"Utf16LittleEndian",
                  utf16(QStringLiteral("\"ME2\" = \"\u30b3\u30d4\u30fc\";"), false),
                  Dictionary{{u"ME2"_qs, u"\u30b3\u30d4\u30fc"_qs}}},
        ParseCase{"Utf16BigEndian", utf16(QStringLiteral("\"a\" = \"\u00e9\";"), true),
                  Dictionary{{u"a"_qs, u"\u00e9"_qs}}},
        ParseCase{"OnlyComments", "/* nothing here */\n", Dictionary{}},
        ParseCase{"Empty", "", std::nullopt},
        ParseCase{"MissingSemicolon", "\"a\" = \"1\"\n\"b\" = \"2\";", std::nullopt},
        ParseCase{"MissingValue", "\"a\" = ;", std::nullopt},
        ParseCase{"UnterminatedString", "\"a\" = \"1;", std::nullopt},
        ParseCase{"UnterminatedComment", "\"a\" = \"1\"; /* open", std::nullopt},
        ParseCase{"UnclosedBrace", "{ \"a\" = \"1\";", std::nullopt},
        ParseCase{"TextAfterBrace", "{ \"a\" = \"1\"; } \"b\";", std::nullopt},
        ParseCase{"NestedDictionaryValue", "\"a\" = { \"b\" = \"c\"; };", std::nullopt},
        ParseCase{"ArrayValue", "\"a\" = (\"b\", \"c\");", std::nullopt},
        ParseCase{"ArrayRoot", "(\"a\", \"b\")", std::nullopt},
        ParseCase{"StringRoot", "\"just a string\"", std::nullopt},
        ParseCase{"InvalidUtf8", "\"a\" = \"\xC3\x28\";", std::nullopt},
        ParseCase{"EscapeWithoutHexDigits", R"("a" = "\Uzz";)", std::nullopt}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    XmlForm, StringsPropertyListTest,
    ::testing::Values(
        ParseCase{"Dictionary",
                  xmlHeader + "<plist version=\"1.0\"><dict><key>a</key><string>x &amp; "
                              "\xC3\xA9</string><key>b</key><string></string></dict></plist>",
                  Dictionary{{u"a"_qs, u"x & \u00e9"_qs}, {u"b"_qs, u""_qs}}},
        ParseCase{"Utf16",
                  utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist "
                                       "version=\"1.0\"><dict><key>a</key><string>\u00e9</"
                                       "string></dict></plist>"),
                        false),
                  Dictionary{{u"a"_qs, u"\u00e9"_qs}}},
        ParseCase{"NumberValue",
                  xmlHeader + "<plist version=\"1.0\"><dict><key>a</key><integer>1</integer>"
                              "</dict></plist>",
                  std::nullopt},
        ParseCase{"ArrayRoot",
                  xmlHeader + "<plist version=\"1.0\"><array><string>a</string></array></plist>",
                  std::nullopt},
        ParseCase{"Malformed",
                  xmlHeader + "<plist version=\"1.0\"><dict><key>a</key><string>b</dict>",
                  std::nullopt},
        ParseCase{"TagsInsideACommentOpenNothing",
                  xmlHeader + "<plist version=\"1.0\"><!-- <dict><array><dict> --><dict>"
                              "<key>a</key><string>x</string></dict></plist>",
                  Dictionary{{u"a"_qs, u"x"_qs}}}),
    test::CaseName());

const QString englishStrings =
    QStringLiteral("FinderCut/Finder.app/Contents/Resources/en.lproj/LocalizableMerged.strings");

TEST(StringsPropertyListBinaryTest, ReadsTheWantedKeysWithUnicodeStrings) {
    const auto parsed = StringsPropertyList::parse(test::readFixture(englishStrings),
                                                   {u"ME2"_qs, u"N47_V2"_qs, u"N99"_qs});
    EXPECT_EQ(parsed,
              (Dictionary{{u"ME2"_qs, u"Copy"_qs}, {u"N47_V2"_qs, u"Copy \u201c^1\u201d"_qs}}));
}

TEST(StringsPropertyListBinaryTest, RejectsTruncatedBinaryList) {
    const QByteArray whole = test::readFixture(englishStrings);
    for (const qsizetype length :
         {qsizetype(6), qsizetype(8), whole.size() / 2, whole.size() - 1}) {
        EXPECT_EQ(StringsPropertyList::parse(whole.left(length), wantedKeys), std::nullopt)
            << length;
    }
}

// A NUL inside a key or a value is legal in a binary list; reading it back must neither
// stop the program nor cut the value short.
TEST(StringsPropertyListBinaryTest, EmbeddedNulIsReadSafely) {
    EXPECT_EQ(StringsPropertyList::parse(test::readFixture(u"FinderCut/nul-in-key.strings"_qs),
                                         wantedKeys),
              (Dictionary{{u"a"_qs, u"1"_qs}}));
    EXPECT_EQ(StringsPropertyList::parse(test::readFixture(u"FinderCut/nul-in-value.strings"_qs),
                                         wantedKeys),
              (Dictionary{{u"k"_qs, QString::fromUtf16(u"\u00e9\0b", 3)}}));
    QByteArray xml = xmlHeader + "<plist version=\"1.0\"><dict><key>a</key><string>x";
    xml.append('\0');
    xml.append("y</string></dict></plist>");
    EXPECT_EQ(StringsPropertyList::parse(xml, wantedKeys), std::nullopt);
}

// Big-endian bytes of `value`, `size` of them.
QByteArray bigEndian(quint64 value, int size) {
    QByteArray bytes;
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

// A binary property list of the given encoded objects, rooted at object 0, whose references
// take `referenceSize` bytes.
QByteArray binaryList(const QList<QByteArray>& objects, int referenceSize) {
    constexpr int offsetSize = 4;
    QByteArray list = "bplist00";
    QByteArray offsets;
    for (const QByteArray& object : objects) {
        offsets += bigEndian(static_cast<quint64>(list.size()), offsetSize);
        list += object;
    }
    const auto tableOffset = static_cast<quint64>(list.size());
    list += offsets;
    list += QByteArray(6, '\0');
    list += static_cast<char>(offsetSize);
    list += static_cast<char>(referenceSize);
    list += bigEndian(static_cast<quint64>(objects.size()), 8);
    list += bigEndian(0, 8);
    list += bigEndian(tableOffset, 8);
    return list;
}

QByteArray asciiString(const QByteArray& text) {
    Q_ASSERT(text.size() < 15);
    return static_cast<char>(0x50 | text.size()) + text;
}

TEST(StringsPropertyListBinaryTest, ABuiltDictionaryOfStringsReads) {
    // The builder makes what the reader accepts: {"a": "x", "ME2": "y"}.
    const QByteArray list =
        binaryList({"\xD2" + bigEndian(1, 2) + bigEndian(2, 2) + bigEndian(3, 2) + bigEndian(4, 2),
                    asciiString("a"), asciiString("ME2"), asciiString("x"), asciiString("y")},
                   2);
    EXPECT_EQ(StringsPropertyList::parse(list, wantedKeys),
              (Dictionary{{u"a"_qs, u"x"_qs}, {u"ME2"_qs, u"y"_qs}}));
}

// Each reader of a hostile resource runs in a process of its own: a stack overflow fails the
// one case, and the time it took is checked there as well.
TEST(StringsPropertyListHostileTest, DeepOrExpandingListsAreRefusedQuickly) {
    // Ninety thousand arrays, each holding the next: 540 KB.
    QList<QByteArray> chain;
    constexpr int depth = 90'000;
    for (int i = 0; i < depth; ++i) {
        chain.append("\xA1" + bigEndian(static_cast<quint64>(i + 1), 3));
    }
    chain.append(asciiString("end"));

    // A dictionary whose two thousand entries all name one string of 100 KB: 200 MB to copy.
    QList<QByteArray> expanding;
    constexpr int entries = 1000;
    QByteArray dictionary = "\xDF\x11" + bigEndian(entries, 2);
    for (int i = 0; i < 2 * entries; ++i) {
        dictionary += bigEndian(1, 2);
    }
    expanding.append(dictionary);
    expanding.append("\x5F\x12" + bigEndian(100'000, 4) + QByteArray(100'000, 'x'));

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"xml", xmlHeader + "<plist version=\"1.0\">" + QByteArray("<array>").repeated(500'000)},
        {"binary chain", binaryList(chain, 3)},
        {"binary expansion", binaryList(expanding, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                QElapsedTimer elapsed;
                elapsed.start();
                const bool refused = !StringsPropertyList::parse(c.bytes, wantedKeys);
                std::exit(refused && elapsed.elapsed() < 2000 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace vellomira
