#include "Features/ClipboardHistory/ClipboardHistorySettings.h"

#include "Support/CaseName.h"

#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using Settings = ClipboardHistorySettings;

TEST(ClipboardHistorySettingsTest, DefaultsAndTheirTextForm) {
    const Settings defaults;
    EXPECT_EQ(Settings::fromValues({}), defaults);
    const QMap<QString, QString> expected{
        {QStringLiteral("limit"), QStringLiteral("count:1000")},
        {QStringLiteral("chooseAction"), QStringLiteral("paste")},
        {QStringLiteral("promoteOnUse"), QStringLiteral("true")},
        {QStringLiteral("ignorePrivate"), QStringLiteral("true")},
        {QStringLiteral("playSound"), QStringLiteral("false")},
        {QStringLiteral("tileSize"), QStringLiteral("medium")},
        {QStringLiteral("alwaysShowInfo"), QStringLiteral("false")},
        {QStringLiteral("keepOnTop"), QStringLiteral("false")},
        {QStringLiteral("fetchLinkTitles"), QStringLiteral("false")},
        {QStringLiteral("resetAfter"), QStringLiteral("5")},
        {QStringLiteral("hotKey"), QStringLiteral("9:6")},
    };
    EXPECT_EQ(defaults.values(), expected);
    EXPECT_EQ(QSet<QString>(Settings::keys().begin(), Settings::keys().end()),
              QSet<QString>(expected.keyBegin(), expected.keyEnd()));
    EXPECT_EQ(Settings::keys().first(), QStringLiteral("limit"));
    EXPECT_EQ(Settings::keys().last(), QStringLiteral("hotKey"));
}

TEST(ClipboardHistorySettingsTest, EveryChangedValueReadsBack) {
    Settings settings;
    settings.limit = HistoryLimit::days(30);
    settings.chooseAction = Settings::ChooseAction::copy;
    settings.promoteOnUse = false;
    settings.ignorePrivate = false;
    settings.playSound = true;
    settings.tileSize = Settings::TileSize::large;
    settings.alwaysShowInfo = true;
    settings.keepOnTop = true;
    settings.fetchLinkTitles = true;
    settings.resetAfterMinutes = std::nullopt;
    settings.hotKey = std::nullopt;
    EXPECT_EQ(settings.values()[QStringLiteral("resetAfter")], QStringLiteral("never"));
    EXPECT_EQ(settings.values()[QStringLiteral("hotKey")], QStringLiteral("none"));
    EXPECT_EQ(Settings::fromValues(settings.values()), settings);

    for (const auto& choice : Settings::resetChoices) {
        settings.resetAfterMinutes = choice;
        settings.hotKey = HotKeyCombo{0, HotKeyCombo::Modifiers(3)};
        EXPECT_EQ(Settings::fromValues(settings.values()), settings);
    }
}

struct StoredText {
    const char* name;
    const char* key;
    const char* text;
    // Checks the one field the key sets; every other field must stay at its default.
    std::function<bool(const Settings&)> holds;
};

class SettingsFallbacks : public ::testing::TestWithParam<StoredText> {};

TEST_P(SettingsFallbacks, ReadEachKeyOnItsOwn) {
    const StoredText& row = GetParam();
    const Settings settings =
        Settings::fromValues({{QString::fromUtf8(row.key), QString::fromUtf8(row.text)},
                              {QStringLiteral("unrelated"), QStringLiteral("true")}});
    EXPECT_TRUE(row.holds(settings));
    Settings others = settings;
    const Settings defaults;
    const QString key = QString::fromUtf8(row.key);
    // Put the tested field back to its default through the text form, then compare the rest.
    QMap<QString, QString> values = others.values();
    values[key] = defaults.values()[key];
    EXPECT_EQ(Settings::fromValues(values), defaults);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsFallbacks,
    ::testing::Values(
        StoredText{"LimitNotAPreset", "limit", "count:300",
                   [](const Settings& s) { return s.limit == HistoryLimit::count(1000); }},
        StoredText{"LimitDays", "limit", "days:7",
                   [](const Settings& s) { return s.limit == HistoryLimit::days(7); }},
        StoredText{
            "ChooseCopy", "chooseAction", "copy",
            [](const Settings& s) { return s.chooseAction == Settings::ChooseAction::copy; }},
        StoredText{
            "ChooseCopyCapitalised", "chooseAction", "Copy",
            [](const Settings& s) { return s.chooseAction == Settings::ChooseAction::paste; }},
        StoredText{"BooleanUpperCase", "promoteOnUse", "TRUE",
                   [](const Settings& s) { return s.promoteOnUse; }},
        StoredText{"BooleanAsNumber", "ignorePrivate", "0",
                   [](const Settings& s) { return s.ignorePrivate; }},
        StoredText{"BooleanYes", "playSound", "yes",
                   [](const Settings& s) { return !s.playSound; }},
        StoredText{"BooleanTrue", "keepOnTop", "true",
                   [](const Settings& s) { return s.keepOnTop; }},
        StoredText{"TileSmall", "tileSize", "small",
                   [](const Settings& s) { return s.tileSize == Settings::TileSize::small; }},
        StoredText{"TileUnknown", "tileSize", "huge",
                   [](const Settings& s) { return s.tileSize == Settings::TileSize::medium; }},
        StoredText{"ResetFifteen", "resetAfter", "15",
                   [](const Settings& s) { return s.resetAfterMinutes == 15; }},
        StoredText{"ResetNotAChoice", "resetAfter", "30",
                   [](const Settings& s) { return s.resetAfterMinutes == 5; }},
        StoredText{"ResetSeven", "resetAfter", "7",
                   [](const Settings& s) { return s.resetAfterMinutes == 5; }},
        StoredText{"ResetLeadingZero", "resetAfter", "060",
                   [](const Settings& s) { return s.resetAfterMinutes == 60; }},
        StoredText{"ResetMinusZero", "resetAfter", "-0",
                   [](const Settings& s) { return s.resetAfterMinutes == 0; }},
        StoredText{"ResetPlusOne", "resetAfter", "+1",
                   [](const Settings& s) { return s.resetAfterMinutes == 1; }},
        StoredText{"ResetNever", "resetAfter", "never",
                   [](const Settings& s) { return !s.resetAfterMinutes; }},
        StoredText{"ResetNeverCapitalised", "resetAfter", "Never",
                   [](const Settings& s) { return s.resetAfterMinutes == 5; }},
        StoredText{"ResetSpaces", "resetAfter", " 1",
                   [](const Settings& s) { return s.resetAfterMinutes == 5; }},
        StoredText{"ResetOverflow", "resetAfter", "99999999999999999999",
                   [](const Settings& s) { return s.resetAfterMinutes == 5; }},
        StoredText{"HotKeyNone", "hotKey", "none", [](const Settings& s) { return !s.hotKey; }},
        StoredText{"HotKeyValid", "hotKey", "46:6",
                   [](const Settings&
                          s) { return s.hotKey == HotKeyCombo{46, HotKeyCombo::Modifiers(6)}; }},
        StoredText{"HotKeyModifierKey", "hotKey", "56:4",
                   [](const Settings& s) { return s.hotKey == HotKeyCombo::default_; }},
        StoredText{"HotKeyWithoutModifier", "hotKey", "0:0",
                   [](const Settings& s) { return s.hotKey == HotKeyCombo::default_; }},
        StoredText{"HotKeyReserved", "hotKey", "49:6",
                   [](const Settings& s) { return s.hotKey == HotKeyCombo::default_; }},
        StoredText{"HotKeyGarbage", "hotKey", "ctrl+alt+v",
                   [](const Settings& s) { return s.hotKey == HotKeyCombo::default_; }}),
    test::CaseName());

} // namespace
} // namespace vellomira
