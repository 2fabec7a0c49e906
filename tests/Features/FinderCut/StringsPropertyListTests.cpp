#include "Features/FinderCut/StringsPropertyList.h"

#include "Support/CaseName.h"
#include "Support/Fixtures.h"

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
                  std::nullopt}),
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

} // namespace
} // namespace vellomira
