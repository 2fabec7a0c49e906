#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/AppVolumeLevels.h"
#include "Features/AppVolume/AppVolumePlan.h"
#include "Features/AppVolume/OutputPriority.h"
#include "Features/AppVolume/UserEqualizerPresets.h"
#include "Support/DeepNesting.h"
#include "Support/Fixtures.h"

#include "Features/AppVolume/Printers.h"

#include <functional>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

AppVolumeLevel changed(const std::function<void(AppVolumeLevel&)>& change) {
    AppVolumeLevel level = AppVolumeLevel::normal();
    change(level);
    return level;
}

TEST(AppVolumeLevelTest, SettersClamp) {
    AppVolumeLevel level = AppVolumeLevel::normal();
    level.toggleMute();
    level.setPercent(150);
    EXPECT_EQ(level.percent(), 100);
    EXPECT_FALSE(level.isMuted());
    level.setPercent(-3);
    EXPECT_EQ(level.percent(), 0);

    level.toggleMute();
    level.setBoost(0);
    EXPECT_EQ(level.boost(), 1);
    level.setBoost(9);
    EXPECT_EQ(level.boost(), 4);
    EXPECT_TRUE(level.isMuted());

    level.setBand(10, 5);
    level.setBand(-1, 5);
    EXPECT_EQ(level.bands(), AppVolumeEqualizer::flat());
    level.setBand(3, -20);
    EXPECT_EQ(level.bands(), (QList<int>{0, 0, 0, -12, 0, 0, 0, 0, 0, 0}));

    level.setBands({1, 2, 3});
    EXPECT_EQ(level.bands(), (QList<int>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
    level.setBands({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(level.bands(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(AppVolumeLevelTest, OutputsStayUniqueAndAscending) {
    AppVolumeLevel level = AppVolumeLevel::normal();
    level.setOutputs({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(level.outputs(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    level.toggleOutput(QStringLiteral("a"));
    EXPECT_EQ(level.outputs(), (QStringList{QStringLiteral("b")}));
    level.toggleOutput(QStringLiteral("B"));
    level.toggleOutput(QStringLiteral("c"));
    EXPECT_EQ(level.outputs(),
              (QStringList{QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("c")}));
    // By scalar value: U+1F3A7 sorts after U+FF21, although its first UTF-16 unit is lower.
    level.setOutputs({QStringLiteral("\U0001F3A7"), QStringLiteral("\uFF21")});
    EXPECT_EQ(level.outputs(),
              (QStringList{QStringLiteral("\uFF21"), QStringLiteral("\U0001F3A7")}));
}

TEST(AppVolumeLevelTest, GainLaw) {
    const struct {
        const char* name;
        AppVolumeLevel level;
        float gain;
        int effectivePercent;
    } cases[] = {
        {"muted with boost", changed([](auto& l) {
             l.setBoost(4);
             l.toggleMute();
         }),
         0.0f, 400},
        {"half", changed([](auto& l) { l.setPercent(50); }), 0.25f, 50},
        {"half boosted twice", changed([](auto& l) {
             l.setPercent(50);
             l.setBoost(2);
         }),
         0.5f, 100},
        {"full boosted four times", changed([](auto& l) { l.setBoost(4); }), 4.0f, 400},
        {"silent", changed([](auto& l) { l.setPercent(0); }), 0.0f, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.level.gain(), c.gain) << c.name;
        EXPECT_EQ(c.level.effectivePercent(), c.effectivePercent) << c.name;
    }
    EXPECT_EQ(AppVolumeLevel::gain(150), 1.0f);
    EXPECT_EQ(AppVolumeLevel::gain(-5), 0.0f);
}

TEST(AppVolumeLevelsTest, NeutralLevelsAreForgotten) {
    AppVolumeLevels levels;
    const QString app = QStringLiteral("com.example.player");
    levels.update(app, app, [](auto& l) { l.setPercent(40); });
    EXPECT_TRUE(levels.hasAdjustments());
    EXPECT_EQ(levels.level(app).percent(), 40);
    levels.update(app, app, [](auto& l) { l.setPercent(100); });
    EXPECT_FALSE(levels.hasAdjustments());
    EXPECT_EQ(levels.level(app), AppVolumeLevel::normal());
    EXPECT_FALSE(levels.encoded());
}

TEST(AppVolumeLevelsTest, ApplicationsWithoutBundleIdentifierAreNeverSaved) {
    AppVolumeLevels levels;
    levels.update(QStringLiteral("mpv"), std::nullopt, [](auto& l) { l.setPercent(30); });
    EXPECT_TRUE(levels.hasAdjustments());
    EXPECT_FALSE(levels.encoded());

    // Back to neutral, the id stays transient; a later bundle identifier does not free it.
    levels.update(QStringLiteral("mpv"), std::nullopt, [](auto& l) { l.setPercent(100); });
    EXPECT_TRUE(levels.transient().contains(QStringLiteral("mpv")));
    levels.update(QStringLiteral("mpv"), QStringLiteral("mpv"), [](auto& l) { l.setBoost(2); });
    EXPECT_FALSE(levels.encoded());

    // An empty bundle identifier is a given one.
    levels.update(QStringLiteral("x"), QString(), [](auto& l) { l.setBoost(2); });
    EXPECT_EQ(levels.encoded(), QStringLiteral(R"({"x":{"boost":2,"muted":false,"percent":100}})"));
}

TEST(AppVolumeLevelsTest, HasOutputsCountsTransientLevels) {
    AppVolumeLevels levels;
    levels.update(QStringLiteral("a"), QStringLiteral("a"), [](auto& l) { l.setPercent(10); });
    EXPECT_FALSE(levels.hasOutputs());
    levels.update(QStringLiteral("b"), std::nullopt,
                  [](auto& l) { l.toggleOutput(QStringLiteral("usb")); });
    EXPECT_TRUE(levels.hasOutputs());
}

AppVolumeLevels fixtureLevels() {
    AppVolumeLevels levels;
    levels.update(QStringLiteral("org.videolan.vlc"), QStringLiteral("org.videolan.vlc"),
                  [](auto& l) { l.setPercent(40); });
    levels.update(QStringLiteral("com.spotify.client"), QStringLiteral("com.spotify.client"),
                  [](auto& l) {
                      l.setBoost(3);
                      l.toggleMute();
                      l.setOutputs({QStringLiteral("usb-dac"), QStringLiteral("BuiltIn:0")});
                      l.setBands({5, 4, 3, 1, -1, -1, 1, 3, 4, 5});
                  });
    levels.update(QStringLiteral("Zoom.us"), QStringLiteral("Zoom.us"),
                  [](auto& l) { l.setBand(0, -6); });
    levels.update(QStringLiteral("helper"), std::nullopt, [](auto& l) { l.setPercent(5); });
    return levels;
}

TEST(AppVolumeLevelsTest, SavedFormMatchesFixture) {
    const QByteArray fixture = test::readFixture(QStringLiteral("AppVolume/levels.json"));
    const auto encoded = fixtureLevels().encoded();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->toUtf8(), fixture);

    AppVolumeLevels read(QString::fromUtf8(fixture));
    AppVolumeLevels expected = fixtureLevels();
    expected.update(QStringLiteral("helper"), QStringLiteral("helper"),
                    [](auto& l) { l.setPercent(100); });
    EXPECT_EQ(read.byID(), expected.byID());
    EXPECT_TRUE(read.transient().isEmpty());
}

TEST(AppVolumeLevelsTest, ReadingClampsAndTakesTheOlderOutput) {
    const QByteArray fixture = test::readFixture(QStringLiteral("AppVolume/levels-older.json"));
    const AppVolumeLevels levels(QString::fromUtf8(fixture));
    const auto level = [&](const char* id) { return levels.level(QString::fromUtf8(id)); };

    EXPECT_FALSE(levels.byID().contains(QStringLiteral("neutral")));
    EXPECT_EQ(level("older").outputs(), QStringList{QStringLiteral("BuiltIn")});
    EXPECT_EQ(level("both").outputs(), (QStringList{QStringLiteral("a"), QStringLiteral("z")}));
    EXPECT_EQ(level("boost7").boost(), 4);
    EXPECT_EQ(level("boost0").boost(), 1);
    EXPECT_EQ(level("boost0").percent(), 99);
    EXPECT_EQ(level("loud").percent(), 100);
    EXPECT_TRUE(level("loud").isMuted());
    EXPECT_EQ(level("bands").bands(), (QList<int>{12, -12, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(level("huge").percent(), 0);
    EXPECT_EQ(level("nulls").percent(), 7);
    EXPECT_EQ(levels.byID().size(), 8u);
}

TEST(AppVolumeLevelsTest, OneMalformedRecordEmptiesTheWholeSet) {
    const char* cases[] = {
        R"({"ok":{"percent":5,"muted":false},"bad":{"muted":false}})",
        R"({"ok":{"percent":5,"muted":false},"bad":{"percent":5}})",
        R"({"bad":{"percent":40.0,"muted":false}})",
        R"({"bad":{"percent":"40","muted":false}})",
        R"({"bad":{"percent":40,"muted":0}})",
        R"({"bad":{"percent":40,"muted":false,"boost":2.5}})",
        R"({"bad":{"percent":40,"muted":false,"outputs":"a"}})",
        R"({"bad":{"percent":40,"muted":false,"outputs":["a",1]}})",
        R"({"bad":{"percent":40,"muted":false,"output":["a"]}})",
        R"({"bad":{"percent":40,"muted":false,"bands":[1,"2"]}})",
        R"({"bad":{"percent":null,"muted":false}})",
        R"({"bad":{"percent":18446744073709551615,"muted":false}})",
        R"({"bad":[40,false]})",
        R"([{"percent":40,"muted":false}])",
        R"({"ok":{"percent":5,"muted":false}} x)",
        "",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(AppVolumeLevels(QString::fromUtf8(text)).hasAdjustments()) << text;
        EXPECT_FALSE(AppVolumeLevels::isReadable(QString::fromUtf8(text))) << text;
    }
    EXPECT_FALSE(AppVolumeLevels(std::nullopt).hasAdjustments());
    // Neutral records read as no levels, but the text is no damaged document.
    EXPECT_TRUE(
        AppVolumeLevels::isReadable(QStringLiteral(R"({"a":{"percent":100,"muted":false}})")));
}

TEST(AppVolumeSavedFormsTest, ADeeplyNestedFormReadsAsEmpty) {
    const QString deep = QString::fromLatin1(test::deeplyNestedJson());
    // Objects nest as deep within a record, where the reader looks for a level's members.
    QString deepRecord = QStringLiteral("{\"a\":{\"percent\":5,\"muted\":false,\"x\":");
    deepRecord += deep;
    const struct {
        const char* name;
        std::function<bool()> readsAsEmpty;
    } readers[] = {
        {"levels", [&] { return !AppVolumeLevels(deep).hasAdjustments(); }},
        {"levels with a deep member",
         [&] { return !AppVolumeLevels(deepRecord).hasAdjustments(); }},
        {"equaliser presets", [&] { return UserEqualizerPresets(deep).items().empty(); }},
        {"output priority", [&] { return OutputPriority(deep).isEmpty(); }},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.name);
        EXPECT_EXIT(std::exit(reader.readsAsEmpty() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    }
}

AppAudioRow row(const char* id) {
    return {QString::fromUtf8(id), QString::fromUtf8(id), QString::fromUtf8(id), {1}};
}

TEST(AppVolumePlanTest, TargetsAndOutputs) {
    const std::vector<AppAudioRow> rows = {row("c"), row("a"), row("b")};
    EXPECT_TRUE(AppVolumePlan::targets(rows, AppVolumeLevels()).empty());

    AppVolumeLevels levels;
    levels.update(QStringLiteral("a"), QStringLiteral("a"), [](auto& l) { l.setPercent(1); });
    levels.update(QStringLiteral("c"), QStringLiteral("c"), [](auto& l) { l.toggleMute(); });
    levels.update(QStringLiteral("gone"), QStringLiteral("gone"), [](auto& l) { l.toggleMute(); });
    EXPECT_EQ(AppVolumePlan::targets(rows, levels), (std::vector<AppAudioRow>{row("c"), row("a")}));

    const AppVolumeLevel level = changed([](auto& l) {
        l.setOutputs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    });
    const std::vector<OutputDevice> devices = {
        {QStringLiteral("c"), QStringLiteral("C"), false, std::nullopt, std::nullopt},
        {QStringLiteral("a"), QStringLiteral("A"), true, 0.5f, false}};
    EXPECT_EQ(AppVolumePlan::outputs(level, devices),
              (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(AppVolumePlan::outputs(level, {}).isEmpty());
    // The order the user chose them in goes first; one chosen that is gone or no longer an
    // output of the level is skipped.
    EXPECT_EQ(AppVolumePlan::outputs(
                  level, devices, {QStringLiteral("x"), QStringLiteral("c"), QStringLiteral("b")}),
              (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
}

} // namespace
} // namespace vellomira
