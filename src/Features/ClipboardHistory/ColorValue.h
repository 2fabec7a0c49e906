#pragma once

#include <QString>
#include <optional>

namespace vellomira {

// The colour a copied colour text stands for, as sRGB fractions. Values made by `parse` lie
// in 0...1; the memberwise form stores whatever it is given.
struct ColorValue {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    // Hexadecimal (#rgb, #rrggbb, #rrggbbaa) and the rgb(), rgba(), hsl(), hsla() notations;
    // nothing for any other text or for a component out of range.
    static std::optional<ColorValue> parse(const QString& text);

    // The CSS conversion; the hue may be any finite number of degrees. Red, green and blue are
    // rounded to six decimal places.
    static ColorValue fromHSL(double hue, double saturation, double lightness, double alpha);

    friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

} // namespace vellomira
