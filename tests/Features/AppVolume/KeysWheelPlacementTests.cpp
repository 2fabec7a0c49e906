#include "Features/AppVolume/AppVolumeHotKey.h"
#include "Features/AppVolume/AppVolumeKeymap.h"
#include "Features/AppVolume/AppVolumeTarget.h"
#include "Features/AppVolume/AppVolumeWheel.h"
#include "Features/AppVolume/PanelPlacement.h"

#include "Features/AppVolume/Printers.h"

#include <gtest/gtest.h>
#include <limits>

namespace vellomira {
namespace {

TEST(AppVolumeSettingsTest, RawValuesRoundTripAndRejectOthers) {
    for (const auto action : AppVolumeHotKeyActions::allCases) {
        EXPECT_EQ(AppVolumeHotKeyActions::fromRawValue(AppVolumeHotKeyActions::rawValue(action)),
                  action);
    }
    EXPECT_EQ(AppVolumeHotKeyActions::rawValue(AppVolumeHotKeyAction::down), text("down"));
    EXPECT_FALSE(AppVolumeHotKeyActions::fromRawValue(text("Up")));

    std::vector<int> percents;
    for (const auto step : AppVolumeSteps::allCases) {
        percents.push_back(AppVolumeSteps::percent(step));
        EXPECT_EQ(AppVolumeSteps::fromRawValue(AppVolumeSteps::percent(step)), step);
    }
    EXPECT_EQ(percents, (std::vector<int>{10, 5, 2, 1}));
    EXPECT_FALSE(AppVolumeSteps::fromRawValue(3));
    EXPECT_FALSE(AppVolumeSteps::fromRawValue(0));

    for (const auto density : AppVolumeDensities::allCases) {
        EXPECT_EQ(AppVolumeDensities::fromRawValue(AppVolumeDensities::rawValue(density)), density);
    }
    EXPECT_EQ(AppVolumeDensities::rawValue(AppVolumeDensity::spacious), text("spacious"));
    EXPECT_EQ(AppVolumeDensities::iconSize(AppVolumeDensity::compact), 24);
    EXPECT_EQ(AppVolumeDensities::rowPadding(AppVolumeDensity::spacious), 9);
    EXPECT_FALSE(AppVolumeDensities::fromRawValue(QString()));
    EXPECT_FALSE(AppVolumeDensities::fromRawValue(text("Compact")));
}

TEST(AppVolumeHotKeyTest, PanelComboIsControlOptionM) {
    EXPECT_EQ(HotKeyCombos::appVolume.keyCode, 46);
    EXPECT_EQ(HotKeyCombos::appVolume.modifiers,
              HotKeyCombo::Modifiers::control | HotKeyCombo::Modifiers::option);
    EXPECT_EQ(HotKeyCombos::appVolume.rawValue(), text("46:6"));
}

TEST(AppVolumeKeymapTest, OnlyUnmodifiedKeysAreCommands) {
    using Kind = PanelKey::Kind;
    using PanelCommand = AppVolumeCommand;
    const HotKeyCombo::Modifiers none;
    const struct {
        const char* name;
        PanelKey key;
        HotKeyCombo::Modifiers modifiers;
        std::optional<PanelCommand> expected;
    } cases[] = {
        {"up", Kind::up, none, PanelCommand::selectPrevious},
        {"down", Kind::down, none, PanelCommand::selectNext},
        {"left", Kind::left, none, PanelCommand::decrease},
        {"right", Kind::right, none, PanelCommand::increase},
        {"tab", Kind::tab, none, PanelCommand::switchTab},
        {"escape", Kind::escape, none, PanelCommand::close},
        {"m", PanelKey::character(text("m")), none, PanelCommand::toggleMute},
        {"M as caps lock types it", PanelKey::character(text("M")), none, PanelCommand::toggleMute},
        {"M with shift", PanelKey::character(text("M")), HotKeyCombo::Modifiers::shift,
         std::nullopt},
        {"down with shift", Kind::down, HotKeyCombo::Modifiers::shift, std::nullopt},
        {"escape with command", Kind::escape, HotKeyCombo::Modifiers::command, std::nullopt},
        {"x", PanelKey::character(text("x")), none, std::nullopt},
        {"mm", PanelKey::character(text("mm")), none, std::nullopt},
        {"space", Kind::space, none, std::nullopt},
        {"return", Kind::returnKey, none, std::nullopt},
        {"delete", Kind::deleteBackward, none, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVolumeKeymap::command(c.key, c.modifiers), c.expected) << c.name;
    }
}

AppAudioRow playingRow(const char* id, bool hasBundle = true) {
    return {text(id), text(id), hasBundle ? std::optional(text(id)) : std::nullopt, {1}};
}

TEST(AppVolumeTargetTest, Pick) {
    const QSet<QString> none;
    const struct {
        const char* name;
        std::vector<AppAudioRow> playing;
        std::optional<AppAudioRow> frontmost;
        QSet<QString> ignored;
        std::optional<AppAudioRow> expected;
    } cases[] = {
        {"nothing at all", {}, std::nullopt, none, std::nullopt},
        {"nothing playing", {}, playingRow("f"), none, playingRow("f")},
        {"nothing playing, front ignored", {}, playingRow("f"), {text("f")}, std::nullopt},
        {"one playing, another in front",
         {playingRow("a")},
         playingRow("f"),
         none,
         playingRow("a")},
        {"several, front among them",
         {playingRow("a"), playingRow("b"), playingRow("c")},
         playingRow("b"),
         none,
         playingRow("b")},
        {"several, front elsewhere",
         {playingRow("a"), playingRow("b"), playingRow("c")},
         playingRow("d"),
         none,
         playingRow("c")},
        {"all playing ignored",
         {playingRow("a"), playingRow("b")},
         playingRow("f"),
         {text("a"), text("b")},
         playingRow("f")},
        {"ignored skipped",
         {playingRow("a"), playingRow("b"), playingRow("c")},
         std::nullopt,
         {text("c")},
         playingRow("b")},
        {"no bundle never ignored",
         {playingRow("mpv", false)},
         std::nullopt,
         {text("mpv")},
         playingRow("mpv", false)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVolumeTarget::pick(c.playing, c.frontmost, c.ignored), c.expected) << c.name;
    }
}

TEST(AppVolumeWheelTest, CarriesFractionsBetweenEvents) {
    const struct {
        const char* name;
        bool precise;
        std::vector<double> deltas;
        std::vector<std::int64_t> steps;
    } cases[] = {
        {"notched fractions", false, {0.4, 0.4, 0.4}, {0, 0, 1}},
        {"notched backwards", false, {-2.5, 0.4, 0.4}, {-2, 0, 0}},
        {"precise", true, {3, 3, 3, 3}, {0, 0, 0, 1}},
        {"direction change uses the carried fraction first", false, {0.7, -0.5, -0.5}, {0, 0, 0}},
        {"not finite ignored",
         false,
         {0.6, std::numeric_limits<double>::infinity(), std::nan(""), 0.6},
         {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        AppVolumeWheel wheel;
        std::vector<std::int64_t> steps;
        for (const double delta : c.deltas) {
            steps.push_back(wheel.steps(delta, c.precise));
        }
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

TEST(AppVolumeWheelTest, ATravelBeyondSixtyFourBitsIsIgnoredAndKeepsTheFraction) {
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    const struct {
        double delta;
        std::int64_t steps;
        // What a later half step gives: 1 when the first event's 0.6 is still carried.
        std::int64_t next;
    } cases[] = {
        {1e300, 0, 1},
        {-1e300, 0, 1},
        {9223372036854775808.0, 0, 1},
        {std::numeric_limits<double>::max(), 0, 1},
        {-9223372036854775808.0, least, 0},
        {9223372036854774784.0, 9223372036854774784, 0},
    };
    for (const auto& c : cases) {
        AppVolumeWheel wheel;
        ASSERT_EQ(wheel.steps(0.6, false), 0);
        EXPECT_EQ(wheel.steps(c.delta, false), c.steps) << c.delta;
        EXPECT_EQ(wheel.steps(0.5, false), c.next) << "after " << c.delta;
    }
}

TEST(PanelPlacementTest, TopRightInsideTheMargin) {
    EXPECT_EQ(PanelPlacement::origin({360, 200}, QRectF(0, 0, 1440, 875)), QPointF(1068, 663));
    EXPECT_EQ(PanelPlacement::origin({360, 200}, QRectF(-1920, 100, 1920, 1080)),
              QPointF(-372, 968));
    // Not clamped.
    EXPECT_EQ(PanelPlacement::origin({500, 500}, QRectF(0, 0, 400, 300)), QPointF(-112, -212));
}

TEST(PanelPlacementTest, ScreenIndexCountsEdgesAsInside) {
    const std::vector<QRectF> frames = {QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1920, 1080)};
    const std::pair<QPointF, std::optional<std::size_t>> cases[] = {
        {{1440, 500}, 0},  {{1441, 500}, 1},           {{0, 0}, 0},
        {{3360, 1080}, 1}, {{100, 950}, std::nullopt}, {{std::nan(""), 10}, std::nullopt},
    };
    for (const auto& [point, expected] : cases) {
        EXPECT_EQ(PanelPlacement::screenIndex(point, frames), expected)
            << point.x() << "," << point.y();
    }
    EXPECT_EQ(PanelPlacement::screenIndex({1, 1}, {}), std::nullopt);
}

} // namespace
} // namespace vellomira
