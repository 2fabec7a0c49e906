#include "Features/ClipboardHistory/ColorValue.h"

#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {

void PrintTo(const ColorValue& c, std::ostream* out) {
    *out << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

namespace {

struct ColorCase {
    const char* name;
    const char* text;
    std::optional<ColorValue> expected;
};

class ColorParsing : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorParsing, GivesTheColourOrNothing) {
    const ColorCase& row = GetParam();
    EXPECT_EQ(ColorValue::parse(QString::fromUtf8(row.text)), row.expected);
}

constexpr ColorValue rgba(double r, double g, double b, double a = 1) {
    return ColorValue{r, g, b, a};
}

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, ColorParsing,
    ::testing::Values(ColorCase{"ThreeDigitsWiden", "#FFF", rgba(1, 1, 1)},
                      ColorCase{"ThreeDigitsMixed", "#f80", rgba(1, 136 / 255.0, 0)},
                      ColorCase{"SixDigits", "#ff8000", rgba(1, 128 / 255.0, 0)},
                      ColorCase{"EightDigitsCarryAlpha", "#00000080", rgba(0, 0, 0, 128 / 255.0)},
                      ColorCase{"TrimmedSpacesAndTabs", " \t#000\t ", rgba(0, 0, 0)},
                      ColorCase{"NoBreakSpaceTrimmed", "\xc2\xa0#000", rgba(0, 0, 0)},
                      ColorCase{"FourDigits", "#ffff", std::nullopt},
                      ColorCase{"FiveDigits", "#fffff", std::nullopt},
                      ColorCase{"NonHexDigit", "#ggg", std::nullopt},
                      ColorCase{"FullWidthDigits", "#\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93",
                                std::nullopt},
                      ColorCase{"LineBreakNotTrimmed", "#fff\n", std::nullopt},
                      ColorCase{"HashOnly", "#", std::nullopt},
                      ColorCase{"SignedPair", "#+f+f+f", std::nullopt}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Functional, ColorParsing,
    ::testing::Values(ColorCase{"RgbRed", "rgb(255, 0, 0)", rgba(1, 0, 0)},
                      ColorCase{"RgbUpperCaseName", "RGB(0,0,255)", rgba(0, 0, 1)},
                      ColorCase{"RgbFractions", "rgb(127.5, 0, 0)", rgba(0.5, 0, 0)},
                      ColorCase{"RgbaAlpha", "rgba(0, 0, 0, 0.5)", rgba(0, 0, 0, 0.5)},
                      ColorCase{"EmptyPiecesDropped", "rgb(1,,2,3)",
                                rgba(1 / 255.0, 2 / 255.0, 3 / 255.0)},
                      ColorCase{"CLibraryNumberForms", "rgb(+1e2, 0x10, .5)",
                                rgba(100 / 255.0, 16 / 255.0, 0.5 / 255)},
                      ColorCase{"RgbAboveRange", "rgb(256, 0, 0)", std::nullopt},
                      ColorCase{"RgbNegative", "rgb(-1, 0, 0)", std::nullopt},
                      ColorCase{"AlphaAboveOne", "rgba(0, 0, 0, 1.5)", std::nullopt},
                      ColorCase{"RgbWithFourArguments", "rgb(0, 0, 0, 1)", std::nullopt},
                      ColorCase{"RgbaWithThreeArguments", "rgba(0, 0, 0)", std::nullopt},
                      ColorCase{"SpaceBeforeParenthesis", "rgb (0, 0, 0)", std::nullopt},
                      ColorCase{"BlankPiece", "rgb(0, ,0, 0)", std::nullopt},
                      ColorCase{"Percentages", "rgb(100%, 0, 0)", std::nullopt},
                      ColorCase{"TextAfterClose", "rgb(0, 0, 0) x", std::nullopt},
                      ColorCase{"InfinityRefused", "rgb(inf, 0, 0)", std::nullopt},
                      ColorCase{"HslGreen", "hsl(120, 100%, 50%)", rgba(0, 1, 0)},
                      ColorCase{"HslHueWraps", "hsl(480, 100%, 50%)", rgba(0, 1, 0)},
                      ColorCase{"HslNegativeHue", "hsl(-240, 100%, 50%)", rgba(0, 1, 0)},
                      ColorCase{"HslGrey", "hsl(0, 0%, 40%)", rgba(0.4, 0.4, 0.4)},
                      ColorCase{"HslaAlpha", "hsla(0, 100%, 50%, 0.25)", rgba(1, 0, 0, 0.25)},
                      ColorCase{"HslWithoutPercent", "hsl(120, 100, 50)", std::nullopt},
                      ColorCase{"HslPercentAbove100", "hsl(120, 101%, 50%)", std::nullopt},
                      ColorCase{"HslHueWithUnit", "hsl(120deg, 100%, 50%)", std::nullopt},
                      ColorCase{"HslInfiniteHueRefused", "hsl(inf, 100%, 50%)", std::nullopt},
                      ColorCase{"HslNaNHueRefused", "hsl(nan, 100%, 50%)", std::nullopt},
                      ColorCase{"UnknownName", "hwb(0, 0%, 0%)", std::nullopt},
                      ColorCase{"Empty", "", std::nullopt}, ColorCase{"Word", "red", std::nullopt}),
    test::CaseName());

TEST(ColorValueTest, HslComponentsCarryAtMostSixDecimalPlaces) {
    const ColorValue color = ColorValue::fromHSL(200, 0.37, 0.61, 0.333);
    for (double component : {color.red, color.green, color.blue}) {
        EXPECT_EQ(component, std::round(component * 1e6) / 1e6) << component;
    }
    EXPECT_EQ(color.alpha, 0.333);
    // 0.5 + 0.5 * 1/6 lies between places; it is rounded, not cut.
    EXPECT_EQ(ColorValue::fromHSL(30, 1, 0.5, 1).green, 0.5);
    EXPECT_EQ(ColorValue::fromHSL(10, 1, 0.5, 1).green, 0.166667);
}

TEST(ColorValueTest, MemberwiseValuesAreNotClamped) {
    const ColorValue color{2, -1, 0.5, 7};
    EXPECT_EQ(color.red, 2);
    EXPECT_EQ(color.green, -1);
    EXPECT_EQ(color.alpha, 7);
}

} // namespace
} // namespace vellomira
