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

TEST_P(StringsPropertyListTest, Parses) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(StringsPropertyList::parse(c.bytes), c.expected);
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

TEST(StringsPropertyListBinaryTest, ReadsBinaryListWithUnicodeStrings) {
    const auto parsed = StringsPropertyList::parse(test::readFixture(QStringLiteral(
        "FinderCut/Finder.app/Contents/Resources/en.lproj/LocalizableMerged.strings")));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 7u);
    EXPECT_EQ(parsed->at(QStringLiteral("ME2")), u"Copy");
    EXPECT_EQ(parsed->at(QStringLiteral("N47_V2")), QStringLiteral("Copy \u201c^1\u201d"));
}

TEST(StringsPropertyListBinaryTest, RejectsTruncatedBinaryList) {
    const QByteArray whole = test::readFixture(QStringLiteral(
        "FinderCut/Finder.app/Contents/Resources/en.lproj/LocalizableMerged.strings"));
    for (const qsizetype length :
         {qsizetype(6), qsizetype(8), whole.size() / 2, whole.size() - 1}) {
        EXPECT_EQ(StringsPropertyList::parse(whole.left(length)), std::nullopt) << length;
    }
}

} // namespace
} // namespace vellomira
