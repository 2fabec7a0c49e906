#include "Features/FinderCut/FinderCommandNames.h"

#include "Features/FinderCut/FinderCutContextRetention.h"
#include "Features/FinderCut/FinderCutError.h"
#include "Host/Linux/FileBundleResources.h"
#include "Host/Memory/MemoryBundleResources.h"
#include "Support/CaseName.h"
#include "Support/Fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using ::testing::UnorderedElementsAre;

const QString fixtureBundle = QStringLiteral("FinderCut/Finder.app");

// The error `installed` throws, or nothing when it returns.
std::optional<FinderCutError> installError(const BundleResources& bundles, const QString& path) {
    try {
        FinderCommandNames::installed(bundles, path);
    } catch (const FinderCutError& error) {
        return error;
    }
    return std::nullopt;
}

QString decomposed(const QString& text) {
    return text.normalized(QString::NormalizationForm_D);
}

// Every localization of the fixture bundle, in each of the forms such files come in:
// binary (en), XML (es, ja), the old text form in UTF-16 (fr) and UTF-8 (en_GB, pt), and
// broken or missing ones (it, ja, nl, pt) that must be skipped.
TEST(FinderCommandNamesTest, ReadsEveryReadableLocalizationOfTheBundle) {
    const FileBundleResources files;
    const FinderCommandNames names =
        FinderCommandNames::installed(files, test::fixturePath(fixtureBundle));

    EXPECT_THAT(names.copy(), UnorderedElementsAre(u"Copy", u"Copiar", u"Copier"));
    EXPECT_THAT(names.copyOne(),
                UnorderedElementsAre(u"Copy \u201c^1\u201d", u"Copiar \u201c^1\u201d",
                                     u"Copier \u00ab\u00a0^1\u00a0\u00bb"));
    EXPECT_THAT(names.copyMany(),
                UnorderedElementsAre(u"Copy ^0 Items", u"Copy ^0 items", u"Copiar ^0 \u00edtems",
                                     u"Copier ^0 \u00e9l\u00e9ments"));
    EXPECT_THAT(names.moveOne(),
                UnorderedElementsAre(u"Move Item Here",
                                     decomposed(QStringLiteral("Mover \u00edtem aqu\u00ed")),
                                     u"D\u00e9placer l\u2019\u00e9l\u00e9ment ici"));
    EXPECT_THAT(names.moveMany(),
                UnorderedElementsAre(u"Move ^0 Items Here", u"Mover ^0 \u00edtems aqu\u00ed",
                                     u"D\u00e9placer ^0 \u00e9l\u00e9ments ici"));
}

TEST(FinderCommandNamesTest, InstalledBundleIsMissingOnThisSystem) {
    const FileBundleResources files;
    EXPECT_EQ(installError(files, FinderCommandNames::defaultBundlePath),
              FinderCutError::unavailable());
    EXPECT_EQ(installError(files, test::fixturePath(QStringLiteral("FinderCut/Missing.app"))),
              FinderCutError::unavailable());
}

const QString bundle = QStringLiteral("/Applications/Finder.app");
const QString strings = QStringLiteral("LocalizableMerged.strings");

QByteArray textStrings(const char* body) {
    return QByteArray(body);
}

TEST(FinderCommandNamesTest, TitlesEqualUpToCompositionAreKeptOnce) {
    MemoryBundleResources bundles;
    bundles.addBundle(bundle, {QStringLiteral("es"), QStringLiteral("es_MX")});
    bundles.setResource(bundle, QStringLiteral("es"), strings,
                        textStrings("\"ME2\" = \"Copiar\"; \"N66_V1\" = \"Mover \xC3\xADtem\";"));
    // The same Move title with i and a combining acute accent.
    bundles.setResource(bundle, QStringLiteral("es_MX"), strings,
                        textStrings("\"ME2\" = \"Copiar\"; \"N66_V1\" = \"Mover i\xCC\x81tem\";"));
    const FinderCommandNames names = FinderCommandNames::installed(bundles, bundle);
    EXPECT_EQ(names.copy(), QStringList{u"Copiar"_qs});
    EXPECT_EQ(names.moveOne(), QStringList{u"Mover \u00edtem"_qs});
    EXPECT_TRUE(names.copyOne().isEmpty());
    EXPECT_TRUE(names.moveMany().isEmpty());
}

TEST(FinderCommandNamesTest, UnreadableLocalizationIsSkipped) {
    MemoryBundleResources bundles;
    bundles.addBundle(bundle, {QStringLiteral("de"), QStringLiteral("en")});
    bundles.setResource(bundle, QStringLiteral("de"), strings,
                        textStrings("\"ME2\" = \"Kopieren\"; \"N66_V1\" = \"Hierher bewegen\";"));
    bundles.failReading(bundle, QStringLiteral("de"), strings);
    bundles.setResource(bundle, QStringLiteral("en"), strings,
                        textStrings("\"ME2\" = \"Copy\"; \"N66_V1\" = \"Move Item Here\";"));
    const FinderCommandNames names = FinderCommandNames::installed(bundles, bundle);
    EXPECT_EQ(names.copy(), QStringList{u"Copy"_qs});
}

struct UnavailableCase {
    const char* name;
    QStringList localizations;
    QByteArray content;
};

class FinderCommandNamesUnavailableTest : public ::testing::TestWithParam<UnavailableCase> {};

TEST_P(FinderCommandNamesUnavailableTest, ThrowsUnavailable) {
    const UnavailableCase& c = GetParam();
    MemoryBundleResources bundles;
    bundles.addBundle(bundle, c.localizations);
    for (const QString& localization : c.localizations) {
        if (!c.content.isNull()) {
            bundles.setResource(bundle, localization, strings, c.content);
        }
    }
    EXPECT_EQ(installError(bundles, bundle), FinderCutError::unavailable());
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, FinderCommandNamesUnavailableTest,
    ::testing::Values(
        UnavailableCase{"NoLocalization", {}, QByteArray("\"ME2\" = \"Copy\";")},
        UnavailableCase{"NoStringsResource", {u"en"_qs, u"fr"_qs}, QByteArray()},
        UnavailableCase{"CopyWithoutMove",
                        {u"en"_qs},
                        QByteArray("\"ME2\" = \"Copy\"; \"N66_V2\" = \"Move ^0 Items\";")},
        UnavailableCase{"MoveWithoutCopy", {u"en"_qs}, QByteArray("\"N66_V1\" = \"Move\";")},
        UnavailableCase{"OnlyBrokenFiles", {u"en"_qs}, QByteArray("\"ME2\" = \"Copy")}),
    test::CaseName());

TEST(FinderCommandNamesTest, MissingBundleIsUnavailable) {
    const MemoryBundleResources bundles;
    EXPECT_EQ(installError(bundles, bundle), FinderCutError::unavailable());
}

const FinderCommandNames sampleNames({u"Copy"_qs},
                                     {u"Copy \u201c^1\u201d"_qs, u"Copy ^1 and ^1"_qs},
                                     {u"Copy ^0 Items"_qs},
                                     {u"Move Item Here"_qs, u"Move ^0 Here"_qs},
                                     {u"Move ^0 Items Here"_qs, u"^0 \u00e0 ^0"_qs});

const QString copyID = QStringLiteral("_NS:8");
const QString moveID = QStringLiteral("_NS:38");

struct CopyCase {
    const char* name;
    QString identifier;
    QString title;
    QStringList fileNames;
    bool expected;
};

class FinderCommandNamesCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FinderCommandNamesCopyTest, RecognisesTheCopyItem) {
    const CopyCase& c = GetParam();
    EXPECT_EQ(sampleNames.isCopy(c.identifier, c.title, c.fileNames), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, FinderCommandNamesCopyTest,
    ::testing::Values(
        CopyCase{"PlainTitle", copyID, u"Copy"_qs, {u"a.txt"_qs}, true},
        CopyCase{"PlainTitleForSeveral", copyID, u"Copy"_qs, {u"a"_qs, u"b"_qs}, true},
        CopyCase{"OtherIdentifier", u"_NS:9"_qs, u"Copy"_qs, {u"a.txt"_qs}, false},
        CopyCase{"NoFiles", copyID, u"Copy"_qs, {}, false},
        CopyCase{"OneFileTemplate", copyID, u"Copy \u201ca.txt\u201d"_qs, {u"a.txt"_qs}, true},
        CopyCase{"EveryPlaceholderIsReplaced", copyID, u"Copy x and x"_qs, {u"x"_qs}, true},
        CopyCase{"OneFileOtherName", copyID, u"Copy \u201cb.txt\u201d"_qs, {u"a.txt"_qs}, false},
        CopyCase{"ManyTemplateNeverMatchesOneFile", copyID, u"Copy 1 Items"_qs, {u"a"_qs}, false},
        CopyCase{"ManyTemplate", copyID, u"Copy 3 Items"_qs, {u"a"_qs, u"b"_qs, u"c"_qs}, true},
        CopyCase{"ManyTemplateWrongCount",
                 copyID,
                 u"Copy 2 Items"_qs,
                 {u"a"_qs, u"b"_qs, u"c"_qs},
                 false},
        CopyCase{"OneTemplateNeverMatchesSeveral",
                 copyID,
                 u"Copy \u201ca\u201d"_qs,
                 {u"a"_qs, u"b"_qs},
                 false},
        CopyCase{"NameDecomposedInTitle",
                 copyID,
                 u"Copy \u201cCafe\u0301\u201d"_qs,
                 {u"Caf\u00e9"_qs},
                 true},
        CopyCase{"CaseMatters", copyID, u"copy"_qs, {u"a"_qs}, false},
        CopyCase{"SpacesMatter", copyID, u"Copy "_qs, {u"a"_qs}, false}),
    test::CaseName());

struct MoveCase {
    const char* name;
    QString identifier;
    QString title;
    std::int64_t count;
    bool expected;
};

class FinderCommandNamesMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FinderCommandNamesMoveTest, RecognisesTheMoveItem) {
    const MoveCase& c = GetParam();
    EXPECT_EQ(sampleNames.isMove(c.identifier, c.title, c.count), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, FinderCommandNamesMoveTest,
    ::testing::Values(MoveCase{"OneItem", moveID, u"Move Item Here"_qs, 1, true},
                      MoveCase{"OtherIdentifier", copyID, u"Move Item Here"_qs, 1, false},
                      MoveCase{"NoItem", moveID, u"Move Item Here"_qs, 0, false},
                      MoveCase{"NegativeCount", moveID, u"Move -1 Items Here"_qs, -1, false},
                      MoveCase{"OneItemTitleIsNotExpanded", moveID, u"Move 1 Here"_qs, 1, false},
                      MoveCase{"OneItemTitleTakenLiterally", moveID, u"Move ^0 Here"_qs, 1, true},
                      MoveCase{"SeveralItems", moveID, u"Move 12 Items Here"_qs, 12, true},
                      MoveCase{"SeveralItemsWrongCount", moveID, u"Move 11 Items Here"_qs, 12,
                               false},
                      MoveCase{"SeveralItemsOneItemTitle", moveID, u"Move Item Here"_qs, 2, false},
                      MoveCase{"EveryPlaceholderIsReplaced", moveID, u"2 a\u0300 2"_qs, 2, true}),
    test::CaseName());

TEST(FinderCutContextRetentionTest, OnlyTextEditingRolesInvalidate) {
    const std::vector<std::pair<std::optional<QString>, bool>> cases = {
        {u"AXTextField"_qs, true}, {u"AXTextArea"_qs, true},   {u"AXComboBox"_qs, true},
        {u"AXList"_qs, false},     {u"axtextfield"_qs, false}, {std::nullopt, false},
    };
    for (const auto& [role, expected] : cases) {
        EXPECT_EQ(FinderCutContextRetention::invalidatesIntent(role), expected)
            << role.value_or(u"(none)"_qs).toStdString();
    }
}

} // namespace
} // namespace vellomira
