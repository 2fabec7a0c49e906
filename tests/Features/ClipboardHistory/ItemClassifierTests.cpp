#include "Features/ClipboardHistory/ItemClassifier.h"
#include "Features/ClipboardHistory/TextCharacters.h"

#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {

void PrintTo(const Classification& c, std::ostream* out) {
    *out << "{kind " << rawValue(c.kind) << ", detail " << static_cast<int>(c.detail.kind()) << " "
         << c.detail.count() << "x" << c.detail.height() << ", text \""
         << c.text.left(60).toStdString() << "\"}";
}

namespace {

using namespace Qt::StringLiterals;

struct ClassifyCase {
    const char* name;
    ClassifierInput input;
    Classification expected;
};

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, DecidesKindDetailAndText) {
    EXPECT_EQ(ItemClassifier::classify(GetParam().input), GetParam().expected);
}

QString q(const char* text) {
    return QString::fromUtf8(text);
}

ClassifierInput textInput(const char* text, QStringList types = {u"public.utf8-plain-text"_s},
                          std::optional<QString> source = std::nullopt) {
    ClassifierInput input;
    input.types = std::move(types);
    input.text = q(text);
    input.sourceBundleID = std::move(source);
    return input;
}

ClassifierInput filesInput(QList<bool> directories, int count) {
    ClassifierInput input;
    input.types = {u"public.file-url"_s, u"public.png"_s};
    input.text = u"ignored"_s;
    for (int i = 0; i < count; ++i) {
        input.fileURLs.append(QUrl::fromLocalFile(u"/Users/ana/Mis documentos/%1"_s.arg(i)));
    }
    input.directoryFlags = std::move(directories);
    return input;
}

ClassifierInput imageInput(std::optional<QString> source, std::optional<PixelSize> size,
                           const char* text = nullptr) {
    ClassifierInput input;
    input.types = {u"public.png"_s, u"public.tiff"_s};
    if (text) {
        input.text = q(text);
    }
    input.sourceBundleID = std::move(source);
    input.imagePixelSize = size;
    return input;
}

ClassifierInput typesOnly(QStringList types) {
    ClassifierInput input;
    input.types = std::move(types);
    return input;
}

const char* const codeText = "int main() {\n    return 0;\n}\n";

INSTANTIATE_TEST_SUITE_P(
    Decisions, Classify,
    ::testing::Values(
        ClassifyCase{"OneFile",
                     filesInput({false}, 1),
                     {ItemKind::file, ItemDetail::none(), u"/Users/ana/Mis documentos/0"_s}},
        ClassifyCase{"TwoFolders",
                     filesInput({true, true}, 2),
                     {ItemKind::folder, ItemDetail::fileCount(2),
                      u"/Users/ana/Mis documentos/0\n/Users/ana/Mis documentos/1"_s}},
        ClassifyCase{"FileAndFolder",
                     filesInput({false, true}, 2),
                     {ItemKind::files, ItemDetail::fileCount(2),
                      u"/Users/ana/Mis documentos/0\n/Users/ana/Mis documentos/1"_s}},
        ClassifyCase{"FlagsMissingAreNotAFolder",
                     filesInput({true}, 2),
                     {ItemKind::files, ItemDetail::fileCount(2),
                      u"/Users/ana/Mis documentos/0\n/Users/ana/Mis documentos/1"_s}},
        ClassifyCase{"Screenshot",
                     imageInput(u"com.apple.screencaptureui"_s, PixelSize{800, 600}),
                     {ItemKind::screenshot, ItemDetail::pixels(800, 600), {}}},
        ClassifyCase{"ImageWithoutSize",
                     imageInput(u"com.apple.Preview"_s, std::nullopt, " \n"),
                     {ItemKind::image, ItemDetail::none(), {}}},
        ClassifyCase{"ImageWithTextIsText",
                     imageInput(std::nullopt, PixelSize{1, 1}, "hola"),
                     {ItemKind::text, ItemDetail::lines(1), u"hola"_s}},
        ClassifyCase{"Audio", typesOnly({u"public.mp3"_s}), {ItemKind::audio, {}, {}}},
        ClassifyCase{"VideoKeepsText",
                     textInput("clip", {u"com.apple.quicktime-movie"_s}),
                     {ItemKind::video, ItemDetail::none(), u"clip"_s}},
        ClassifyCase{"CalendarWithCount",
                     [] {
                         ClassifierInput input = typesOnly({u"com.apple.ical.ics"_s});
                         input.calendarEventCount = 3;
                         return input;
                     }(),
                     {ItemKind::calendarEvent, ItemDetail::events(3), {}}},
        ClassifyCase{"LinkTrimmed",
                     textInput("\n\n https://example.com/a?b=1 \n"),
                     {ItemKind::link, ItemDetail::none(), u"https://example.com/a?b=1"_s}},
        ClassifyCase{"LinkWithWordIsText",
                     textInput("https://example.com más"),
                     {ItemKind::text, ItemDetail::lines(1), u"https://example.com más"_s}},
        ClassifyCase{"FtpIsText",
                     textInput("ftp://example.com"),
                     {ItemKind::text, ItemDetail::lines(1), u"ftp://example.com"_s}},
        ClassifyCase{"Email",
                     textInput(" ana@correo.es\n"),
                     {ItemKind::email, ItemDetail::none(), u"ana@correo.es"_s}},
        ClassifyCase{"EmailWithoutDot",
                     textInput("ana@localhost"),
                     {ItemKind::text, ItemDetail::lines(1), u"ana@localhost"_s}},
        ClassifyCase{"Colour",
                     textInput("  #FF0000\n"),
                     {ItemKind::color, ItemDetail::color(ColorValue{1, 0, 0, 1}), u"#FF0000"_s}},
        ClassifyCase{"Table",
                     textInput("a\tb\nc\td\n"),
                     {ItemKind::table, ItemDetail::table(2, 2), u"a\tb\nc\td\n"_s}},
        ClassifyCase{"UnevenTableIsText",
                     textInput("a\tb\ncd"),
                     {ItemKind::text, ItemDetail::lines(2), u"a\tb\ncd"_s}},
        ClassifyCase{"TwoTabsOnSecondLine",
                     textInput("a\tb\nc\td\te"),
                     {ItemKind::text, ItemDetail::lines(2), u"a\tb\nc\td\te"_s}},
        ClassifyCase{"CarriageReturnLinesAreOne",
                     textInput("a\tb\r\nc\td"),
                     {ItemKind::text, ItemDetail::lines(1), u"a\tb\r\nc\td"_s}},
        ClassifyCase{
            "Code", textInput(codeText), {ItemKind::code, ItemDetail::lines(3), q(codeText)}},
        ClassifyCase{"OneSignalIsNotCode",
                     textInput("if (a) { b }"),
                     {ItemKind::text, ItemDetail::lines(1), u"if (a) { b }"_s}},
        ClassifyCase{"CodeSourcePrefix",
                     textInput("hola", {u"public.utf8-plain-text"_s}, u"com.jetbrains.clion"_s),
                     {ItemKind::code, ItemDetail::lines(1), u"hola"_s}},
        ClassifyCase{
            "CodeSourceStillLink",
            textInput("https://a.io", {u"public.utf8-plain-text"_s}, u"com.microsoft.VSCode"_s),
            {ItemKind::link, ItemDetail::none(), u"https://a.io"_s}},
        ClassifyCase{"RichText",
                     textInput("Hola\n\n", {u"public.html"_s, u"public.utf8-plain-text"_s}),
                     {ItemKind::richText, ItemDetail::lines(1), u"Hola\n\n"_s}},
        ClassifyCase{"AppContent",
                     typesOnly({u"public.data"_s, u"com.figma.layers"_s}),
                     {ItemKind::appContent, {}, {}}},
        ClassifyCase{
            "OtherForPublicTypes",
            typesOnly({u"public.data"_s, u"dyn.ah62d4rv4gu8y"_s, u"org.nspasteboard.source"_s}),
            {ItemKind::other, {}, {}}},
        ClassifyCase{"OtherForNothing", typesOnly({}), {ItemKind::other, {}, {}}},
        ClassifyCase{"BlankTextIsNothingReadable",
                     textInput(" \t\n", {u"com.acme.x"_s}),
                     {ItemKind::appContent, {}, {}}}),
    test::CaseName());

TEST(ItemClassifierTest, LongTextIsCutButCountedWhole) {
    QString text;
    for (int i = 0; i < 1200; ++i) {
        text += u"línea ñ\n"_s; // 8 characters per line, 9600 in all
    }
    text += QString(2400, u'x');
    ClassifierInput input;
    input.types = {u"public.utf8-plain-text"_s};
    input.text = text;
    const Classification result = ItemClassifier::classify(input);
    EXPECT_EQ(result.kind, ItemKind::text);
    EXPECT_EQ(result.detail, ItemDetail::lines(1201));
    EXPECT_EQ(result.text, text.first(10000));

    // Characters, not code units: each of these is two code units.
    input.text = QString();
    for (int i = 0; i < 12000; ++i) {
        input.text->append(u"😀"_s);
    }
    EXPECT_EQ(ItemClassifier::classify(input).text.size(), 20000);
}

// An entry of many files keeps the first 10,000 characters of their paths, as any kept text is
// cut, and counts every file; a cut never splits a character, wherever it falls in a path.
TEST(ItemClassifierTest, ManyFilesKeepTheFirstCharactersOfTheirPaths) {
    struct Case {
        const char* name;
        QString path;
        int count;
    };
    const std::vector<Case> cases = {
        {"fewerThanTheLimit", u"/home/ana/informe final.pdf"_s, 3},
        {"ascii", u"/home/ana/Documentos/informe"_s, 20'000},
        // Two code units a character.
        {"emoji", u"/home/ana/😀😀😀😀😀😀😀"_s, 5000},
        // A letter and a combining accent, one character of two code units.
        {"combiningAccents", u"/home/ana/ca\u0301fe\u0301"_s, 5000},
        // A carriage return at the end of a name and the line feed after it are one character.
        {"carriageReturnBeforeTheLineFeed", u"/home/ana/raro\r"_s, 3000},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ClassifierInput input;
        input.types = {u"public.file-url"_s};
        QStringList paths;
        for (int i = 0; i < row.count; ++i) {
            paths.append(row.path + QString::number(i));
            input.fileURLs.append(QUrl::fromLocalFile(paths.back()));
        }
        const QString all = paths.join(u'\n');
        const Classification result = ItemClassifier::classify(input);
        EXPECT_EQ(result.kind, ItemKind::files);
        EXPECT_EQ(result.detail, ItemDetail::fileCount(row.count));
        EXPECT_EQ(result.text, TextCharacters::prefix(all, 10000));
        EXPECT_EQ(TextCharacters::count(result.text),
                  std::min<qsizetype>(10000, TextCharacters::count(all)));
    }
}

TEST(ItemClassifierTest, LinesKeepInnerEmptyPiecesAndDropTrailingOnes) {
    const auto lines = ItemClassifier::lines(u"a\n\nb\n\n\n"_s);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], u"");
    EXPECT_TRUE(ItemClassifier::lines(u""_s).isEmpty());
    EXPECT_TRUE(ItemClassifier::lines(u"\n\n"_s).isEmpty());
}

TEST(ItemClassifierTest, CodeSignalsCountCharactersNotCodeUnits) {
    // A combining accent on the brace or semicolon makes another character.
    EXPECT_TRUE(ItemClassifier::isCode(u"f() {\n  x;\n}"_s, std::nullopt));
    EXPECT_FALSE(ItemClassifier::isCode(u"f() {\u0301\n  x;\n}"_s, std::nullopt));
    EXPECT_FALSE(ItemClassifier::isCode(u"f() {\n  x;\u0301\n}"_s, std::nullopt));
    // Indentation needs more than one line; a tab counts like four spaces.
    EXPECT_TRUE(ItemClassifier::isCode(u"a;\n\tb"_s, std::nullopt));
    EXPECT_FALSE(ItemClassifier::isCode(u"    a;"_s, std::nullopt));
    EXPECT_FALSE(ItemClassifier::isCode(u"a;\r\n    b"_s, std::nullopt));
    EXPECT_FALSE(ItemClassifier::isCode(u"{ }} {"_s, std::nullopt));
}

TEST(ItemClassifierTest, LinksNeedAWebSchemeAndAHost) {
    EXPECT_TRUE(ItemClassifier::isLink(u"HTTPS://Example.com"_s));
    EXPECT_TRUE(ItemClassifier::isLink(u"http://localhost:8080/x"_s));
    EXPECT_FALSE(ItemClassifier::isLink(u"https://"_s));
    EXPECT_FALSE(ItemClassifier::isLink(u"mailto:ana@correo.es"_s));
    EXPECT_FALSE(ItemClassifier::isLink(u"https://exa mple.com"_s));
    EXPECT_FALSE(ItemClassifier::isLink(u"https://example.com\u00a0"_s));
}

} // namespace
} // namespace vellomira
