#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/EqualizerPresets.h"
#include "Features/AppVolume/UserEqualizerPresets.h"
#include "Support/Fixtures.h"

#include "Features/AppVolume/Printers.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vellomira {
namespace {

namespace eq = AppVolumeEqualizer;

TEST(EqualizerTest, NormalizingPadsCutsAndClamps) {
    const struct {
        QList<int> given;
        QList<int> expected;
    } cases[] = {
        {{}, eq::flat()},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {{13, -13}, {12, -12, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{-12, 12, 0, 5}, {-12, 12, 0, 5, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eq::normalized(c.given), c.expected) << c.given.size() << " gains";
    }
}

TEST(EqualizerTest, PeakMatchesReferenceCoefficients) {
    const BiquadCoefficients section = eq::peak(6, 1000, 48000);
    EXPECT_NEAR(section.b0, 1.031796, 5e-7);
    EXPECT_NEAR(section.b1, -1.919541, 5e-7);
    EXPECT_NEAR(section.b2, 0.904309, 5e-7);
    EXPECT_NEAR(section.a2, 0.936105, 5e-7);
    EXPECT_EQ(section.a1, section.b1);
    EXPECT_NEAR(section.gainDB(1000, 48000), 6.0, 1e-9);
}

TEST(EqualizerTest, EverySectionReachesItsGainAtItsCentreAndNothingFarAway) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const double frequency : eq::frequencies) {
            for (const int gain : {-12, -5, 1, 3, 12}) {
                const BiquadCoefficients section = eq::peak(gain, frequency, rate);
                EXPECT_NEAR(section.gainDB(frequency, rate), gain, 1e-9)
                    << frequency << " Hz at " << rate;
            }
        }
    }
    EXPECT_NEAR(eq::peak(-12, 31, 48000).gainDB(31, 48000), -12.0, 1e-9);
    // Four octaves away a section has all but left the signal alone.
    EXPECT_NEAR(eq::peak(12, 1000, 48000).gainDB(62.5, 48000), 0.0, 0.2);
    EXPECT_NEAR(eq::peak(12, 1000, 48000).gainDB(16000, 48000), 0.0, 0.2);
}

TEST(EqualizerTest, IdentityIsFlatEverywhere) {
    for (const double frequency : {1.0, 31.0, 1000.0, 15000.0, 23999.0}) {
        EXPECT_EQ(BiquadCoefficients::identity().gainDB(frequency, 48000), 0.0) << frequency;
    }
    EXPECT_EQ(eq::peak(0, 1000, 48000), BiquadCoefficients::identity());
    EXPECT_EQ(eq::peak(6, 21600, 48000), BiquadCoefficients::identity());
}

eq::Bank identityBank(double flag) {
    eq::Bank bank{};
    bank[0] = flag;
    for (std::size_t band = 0; band < eq::bandCount; ++band) {
        bank[1 + 5 * band] = 1.0;
    }
    return bank;
}

TEST(EqualizerTest, BankLayoutAndFlag) {
    const struct {
        const char* name;
        QList<int> gains;
        double rate;
        eq::Bank expected;
    } cases[] = {
        {"flat at 48 kHz", eq::flat(), 48000, identityBank(0.0)},
        {"top band above 0.45 of 32 kHz", {0, 0, 0, 0, 0, 0, 0, 0, 0, 6}, 32000, identityBank(1.0)},
        {"no band below 0 Hz", {3, -3}, 0, identityBank(1.0)},
        {"only an extra eleventh gain",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9},
         48000,
         identityBank(0.0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eq::bank(c.gains, c.rate), c.expected) << c.name;
    }

    const QList<int> gains = {5, 4, 3, 1, -1, -1, 1, 3, 4, 5};
    const eq::Bank bank = eq::bank(gains, 48000);
    EXPECT_EQ(bank[0], 1.0);
    for (std::size_t band = 0; band < eq::bandCount; ++band) {
        const BiquadCoefficients section = eq::peak(gains[band], eq::frequencies[band], 48000);
        const double* at = &bank[1 + 5 * band];
        EXPECT_EQ((BiquadCoefficients{at[0], at[1], at[2], at[3], at[4]}), section) << band;
    }
}

TEST(EqualizerPresetsTest, TableAndCategories) {
    const auto& all = EqualizerPresets::all();
    ASSERT_EQ(all.size(), 20u);
    EXPECT_EQ(all.front().name, QStringLiteral("Rock"));
    EXPECT_EQ(all[3].name, QStringLiteral("Clásica"));
    EXPECT_EQ(all[9].bands, (QList<int>{-12, -10, -6, -2, 2, 4, 4, 2, -4, -8}));
    EXPECT_EQ(all.back().category, EqualizerCategory::ambience);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].bands.size(), 10) << all[i].name.toStdString();
        EXPECT_NE(all[i].bands, eq::flat());
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_NE(all[i].bands, all[j].bands);
        }
    }
    QStringList titles;
    for (const auto category : EqualizerCategories::allCases) {
        titles.append(EqualizerCategories::title(category));
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Música"), QStringLiteral("Voz"),
                                   QStringLiteral("Realce"), QStringLiteral("Reducción"),
                                   QStringLiteral("Ambiente")}));
}

TEST(EqualizerPresetsTest, MatchingNeedsTheExactGains) {
    const QList<int> rock = {5, 4, 3, 1, -1, -1, 1, 3, 4, 5};
    ASSERT_TRUE(EqualizerPresets::preset(rock));
    EXPECT_EQ(EqualizerPresets::preset(rock)->name, QStringLiteral("Rock"));
    QList<int> changed = rock;
    changed[4] = 0;
    EXPECT_FALSE(EqualizerPresets::preset(changed));
    EXPECT_FALSE(EqualizerPresets::preset(rock.first(9)));
    EXPECT_FALSE(EqualizerPresets::preset(rock + QList<int>{0}));
    EXPECT_FALSE(EqualizerPresets::preset(eq::flat()));
}

TEST(UserEqualizerPresetsTest, SaveTrimsNormalizesAndReplacesByKey) {
    UserEqualizerPresets presets;
    EXPECT_FALSE(presets.save(QStringLiteral(" \t\n "), {1}));
    EXPECT_TRUE(presets.items().empty());

    EXPECT_TRUE(presets.save(QStringLiteral("  Mi voz\n"), {20, -30}));
    EXPECT_TRUE(presets.save(QStringLiteral("Otro"), {1}));
    ASSERT_EQ(presets.items().size(), 2u);
    EXPECT_EQ(presets.items()[0],
              (UserEqualizerPreset{QStringLiteral("Mi voz"), {12, -12, 0, 0, 0, 0, 0, 0, 0, 0}}));

    EXPECT_TRUE(presets.save(QStringLiteral("MI VOZ"), {2}));
    ASSERT_EQ(presets.items().size(), 2u);
    EXPECT_EQ(presets.items()[0],
              (UserEqualizerPreset{QStringLiteral("MI VOZ"), {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
    EXPECT_TRUE(presets.contains(QStringLiteral("  mi Voz ")));
    EXPECT_FALSE(presets.contains(QStringLiteral("mi")));
}

TEST(UserEqualizerPresetsTest, RenameAndRemove) {
    UserEqualizerPresets presets;
    presets.save(QStringLiteral("Noche tranquila"), {1});
    presets.save(QStringLiteral("Cine"), {2});

    EXPECT_TRUE(
        presets.rename(QStringLiteral("NOCHE TRANQUILA"), QStringLiteral("noche tranquila")));
    EXPECT_EQ(presets.items()[0].name, QStringLiteral("noche tranquila"));
    EXPECT_FALSE(presets.rename(QStringLiteral("noche tranquila"), QStringLiteral(" CINE ")));
    EXPECT_FALSE(presets.rename(QStringLiteral("Falta"), QStringLiteral("Nuevo")));
    EXPECT_FALSE(presets.rename(QStringLiteral("Cine"), QStringLiteral("  ")));
    EXPECT_TRUE(presets.rename(QStringLiteral("Cine"), QStringLiteral(" Películas ")));
    EXPECT_EQ(presets.items()[1],
              (UserEqualizerPreset{QStringLiteral("Películas"), {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));

    const UserEqualizerPresets before = presets;
    presets.remove(QStringLiteral("Falta"));
    EXPECT_EQ(presets, before);
    presets.remove(QStringLiteral("NOCHE TRANQUILA "));
    ASSERT_EQ(presets.items().size(), 1u);
    EXPECT_EQ(presets.items()[0].name, QStringLiteral("Películas"));
}

TEST(UserEqualizerPresetsTest, SavedFormMatchesFixtureAndReadsBack) {
    UserEqualizerPresets presets;
    presets.save(QStringLiteral("Mi voz"), {-3, 0, 2});
    presets.save(QStringLiteral("Sala \"grande\""), {12, 11, 10, 9, 8, 7, 6, 5, 4, 3});
    const QByteArray fixture = test::readFixture(QStringLiteral("AppVolume/eq-presets.json"));
    ASSERT_TRUE(presets.encoded());
    EXPECT_EQ(presets.encoded()->toUtf8(), fixture);
    EXPECT_EQ(UserEqualizerPresets(QString::fromUtf8(fixture)), presets);
    EXPECT_FALSE(UserEqualizerPresets().encoded());
}

TEST(UserEqualizerPresetsTest, ReadingIsStrictButTakesItemsAsStored) {
    const struct {
        const char* name;
        const char* text;
        std::size_t items;
    } cases[] = {
        {"members in any order, others ignored",
         R"([{"bands":[1],"x":true,"name":"A"},{"name":"B","bands":[]}])", 2},
        {"eleven gains kept unnormalised",
         R"([{"name":"A","bands":[40,40,40,40,40,40,40,40,40,40,40]}])", 1},
        {"duplicate names kept", R"([{"name":"A","bands":[1]},{"name":"a","bands":[2]}])", 2},
        {"second item lacks bands", R"([{"name":"A","bands":[1]},{"name":"B"}])", 0},
        {"null name", R"([{"name":null,"bands":[1]}])", 0},
        {"fractional gain", R"([{"name":"A","bands":[1.5]}])", 0},
        {"gain written as 1.0", R"([{"name":"A","bands":[1.0]}])", 0},
        {"name is a number", R"([{"name":3,"bands":[1]}])", 0},
        {"gain beyond an int", R"([{"name":"A","bands":[4294967296]}])", 0},
        {"an object, not an array", R"({"name":"A","bands":[1]})", 0},
        {"item is not an object", R"([["A",[1]]])", 0},
        {"not JSON", R"([{"name":"A","bands":[1]})", 0},
        {"empty array", "[]", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserEqualizerPresets(QString::fromUtf8(c.text)).items().size(), c.items)
            << c.name;
        // Only an empty array reads as no presets without being unreadable.
        EXPECT_EQ(UserEqualizerPresets::isReadable(QString::fromUtf8(c.text)),
                  c.items > 0 || std::string_view(c.text) == "[]")
            << c.name;
    }
    const UserEqualizerPresets eleven(
        QStringLiteral(R"([{"name":"A","bands":[40,40,40,40,40,40,40,40,40,40,40]}])"));
    EXPECT_EQ(eleven.items()[0].bands, QList<int>(11, 40));
    EXPECT_TRUE(UserEqualizerPresets(std::nullopt).items().empty());
}

TEST(UserEqualizerPresetsTest, NameReadWithLeadingBlankIsListedButNotFound) {
    UserEqualizerPresets presets(QStringLiteral(R"([{"name":" Jazz","bands":[1]}])"));
    ASSERT_EQ(presets.items().size(), 1u);
    EXPECT_FALSE(presets.contains(QStringLiteral(" Jazz")));
    EXPECT_FALSE(presets.contains(QStringLiteral("jazz")));
    presets.remove(QStringLiteral(" Jazz"));
    EXPECT_EQ(presets.items().size(), 1u);
}

} // namespace
} // namespace vellomira
