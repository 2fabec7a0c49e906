#include "Features/ClipboardHistory/HotKeyCombo.h"

#include "Printers.h"
#include "Support/CaseName.h"

#include <QSet>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using Error = HotKeyCombo::ValidationError;

struct ValidationCase {
    const char* name;
    quint16 keyCode;
    qint64 mask;
    std::optional<Error> expected;
};

class HotKeyValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(HotKeyValidation, GivesTheFirstBrokenRule) {
    const ValidationCase& row = GetParam();
    EXPECT_EQ((HotKeyCombo{row.keyCode, HotKeyCombo::Modifiers(row.mask)}.validate()),
              row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HotKeyValidation,
    ::testing::Values(ValidationCase{"DefaultIsUsable", 9, 6, std::nullopt},
                      ValidationCase{"CommandAloneOnModifierKey", 55, 0, Error::modifierOnly},
                      ValidationCase{"ShiftKeyWithControl", 56, 4, Error::modifierOnly},
                      ValidationCase{"FunctionKeyWithEverything", 63, 15, Error::modifierOnly},
                      ValidationCase{"NoModifier", 9, 0, Error::needsModifier},
                      ValidationCase{"CommandOnly", 9, 1, Error::needsModifier},
                      ValidationCase{"OptionOnly", 9, 2, Error::needsModifier},
                      ValidationCase{"ShiftOnly", 9, 8, Error::needsModifier},
                      ValidationCase{"CommandShift", 9, 9, Error::needsModifier},
                      ValidationCase{"OptionShift", 9, 10, Error::needsModifier},
                      ValidationCase{"CommandOption", 9, 3, std::nullopt},
                      ValidationCase{"ControlShift", 9, 12, std::nullopt},
                      ValidationCase{"ControlSpace", 49, 4, Error::reserved},
                      ValidationCase{"ControlOptionSpace", 49, 6, Error::reserved},
                      ValidationCase{"ControlCommandSpace", 49, 5, Error::reserved},
                      ValidationCase{"ControlShiftSpace", 49, 12, std::nullopt},
                      ValidationCase{"ScreenshotThree", 20, 13, Error::reserved},
                      ValidationCase{"ScreenshotFour", 21, 13, Error::reserved},
                      ValidationCase{"LockScreen", 12, 5, Error::reserved},
                      ValidationCase{"LogOut", 12, 11, Error::reserved},
                      ValidationCase{"QWithControlShiftCommand", 12, 13, std::nullopt},
                      ValidationCase{"ForceQuit", 53, 3, Error::reserved},
                      ValidationCase{"FullScreen", 3, 5, Error::reserved},
                      ValidationCase{"FullScreenPlusShift", 3, 13, std::nullopt}),
    test::CaseName());

struct ParseCase {
    const char* name;
    const char* text;
    std::optional<HotKeyCombo> expected;
};

class HotKeyParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HotKeyParsing, ReadsOnlyTheTextForm) {
    const ParseCase& row = GetParam();
    EXPECT_EQ(HotKeyCombo::fromRawValue(QString::fromUtf8(row.text)), row.expected);
}

HotKeyCombo combo(quint16 keyCode, qint64 mask) {
    return HotKeyCombo{keyCode, HotKeyCombo::Modifiers(mask)};
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HotKeyParsing,
    ::testing::Values(
        ParseCase{"Default", "9:6", combo(9, 6)}, ParseCase{"DoubledColon", "9::6", combo(9, 6)},
        ParseCase{"OuterColons", ":9:6:", combo(9, 6)}, ParseCase{"Signs", "+9:-0", combo(9, 0)},
        ParseCase{"LeadingZeros", "0009:06", combo(9, 6)},
        ParseCase{"LargestKeyCode", "65535:15", combo(65535, 15)},
        ParseCase{"ModifierKeyParses", "56:4", combo(56, 4)},
        ParseCase{"KeyCodeTooLarge", "65536:6", std::nullopt},
        ParseCase{"NegativeKeyCode", "-1:6", std::nullopt},
        ParseCase{"MaskTooLarge", "9:16", std::nullopt},
        ParseCase{"NegativeMask", "9:-1", std::nullopt},
        ParseCase{"MaskBeyond64Bits", "9:99999999999999999999", std::nullopt},
        ParseCase{"OneNumber", "9", std::nullopt}, ParseCase{"ThreeNumbers", "9:6:1", std::nullopt},
        ParseCase{"Letters", "V:6", std::nullopt}, ParseCase{"Space", "9: 6", std::nullopt},
        ParseCase{"TrailingSpace", "9:6 ", std::nullopt},
        ParseCase{"BareSign", "+:6", std::nullopt},
        ParseCase{"NonAsciiDigit", "\xd9\xa9:6", std::nullopt},
        ParseCase{"Empty", "", std::nullopt}, ParseCase{"None", "none", std::nullopt}),
    test::CaseName());

TEST(HotKeyComboTest, DefaultIsControlOptionVAndItsTextReadsBack) {
    EXPECT_EQ(HotKeyCombo::default_.keyCode, 9);
    EXPECT_EQ(HotKeyCombo::default_.modifiers.rawValue(), 6);
    EXPECT_EQ(HotKeyCombo::default_.rawValue(), QStringLiteral("9:6"));
    EXPECT_EQ(HotKeyCombo::fromRawValue(HotKeyCombo::default_.rawValue()), HotKeyCombo::default_);
    EXPECT_EQ(combo(65535, 15).rawValue(), QStringLiteral("65535:15"));
}

TEST(HotKeyComboTest, NotationNamesTheDesktopsKeysInItsOrder) {
    struct Case {
        qint64 mask;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {6, "V", "Super+Alt+V"}, {1, "1", "Ctrl+1"},       {9, "N", "Ctrl+Shift+N"},
        {3, "K", "Ctrl+Alt+K"},  {5, "S", "Super+Ctrl+S"}, {15, "M", "Super+Ctrl+Alt+Shift+M"},
        {0, "F5", "F5"},         {2, "", "Alt"},           {0, "", ""},
        {1, "+", "Ctrl++"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotKeyCombo::notation(HotKeyCombo::Modifiers(c.mask), QString::fromUtf8(c.key)),
                  QString::fromUtf8(c.text))
            << c.mask << c.key;
    }
    EXPECT_EQ(combo(9, 15).modifierSymbols(), QStringLiteral("Super+Ctrl+Alt+Shift"));
    EXPECT_EQ(combo(9, 0).modifierSymbols(), QString());
}

TEST(HotKeyComboTest, ModifiersBehaveAsASetOverTheirRawValue) {
    HotKeyCombo::Modifiers modifiers;
    EXPECT_TRUE(modifiers.isEmpty());
    modifiers.insert(HotKeyCombo::Modifiers::command);
    modifiers.insert(HotKeyCombo::Modifiers::shift);
    EXPECT_EQ(modifiers.rawValue(), 9);
    EXPECT_TRUE(modifiers.contains(HotKeyCombo::Modifiers::shift));
    EXPECT_FALSE(
        modifiers.contains(HotKeyCombo::Modifiers::command | HotKeyCombo::Modifiers::option));
    modifiers.remove(HotKeyCombo::Modifiers::command);
    EXPECT_EQ(modifiers, HotKeyCombo::Modifiers::shift);
    // Raw values outside the four flags are kept as given.
    EXPECT_EQ(HotKeyCombo::Modifiers(1 << 20).rawValue(), 1 << 20);
}

TEST(HotKeyComboTest, EqualCombinationsHashAlikeAndDifferingOnesAreDistinct) {
    const QSet<HotKeyCombo> combos{combo(9, 6), combo(9, 6), combo(6, 9), combo(9, 4)};
    EXPECT_EQ(combos.size(), 3);
    EXPECT_NE(combo(9, 6), combo(9, 4));
    EXPECT_NE(combo(9, 6), combo(8, 6));
}

} // namespace
} // namespace vellomira
