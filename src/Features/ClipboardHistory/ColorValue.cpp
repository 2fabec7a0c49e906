#include "Features/ClipboardHistory/ColorValue.h"

#include "Features/ClipboardHistory/TextCharacters.h"

#include <QStringList>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace vellomira {

namespace {

int hexDigitValue(QChar c) {
    const char16_t unit = c.unicode();
    if (unit >= u'0' && unit <= u'9') {
        return unit - u'0';
    }
    if (unit >= u'a' && unit <= u'f') {
        return unit - u'a' + 10;
    }
    return -1;
}

std::optional<ColorValue> parseHex(QStringView digits) {
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) {
        return std::nullopt;
    }
    int values[8] = {};
    for (qsizetype i = 0; i < digits.size(); ++i) {
        values[i] = hexDigitValue(digits[i]);
        if (values[i] < 0) {
            return std::nullopt;
        }
    }
    int bytes[4] = {0, 0, 0, 255};
    if (digits.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            bytes[i] = values[i] * 17;
        }
    } else {
        for (qsizetype i = 0; i < digits.size() / 2; ++i) {
            bytes[i] = values[2 * i] * 16 + values[2 * i + 1];
        }
    }
    return ColorValue{bytes[0] / 255.0, bytes[1] / 255.0, bytes[2] / 255.0, bytes[3] / 255.0};
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// The C library's reading of a number in the C locale, over the whole piece. Infinities and
// NaN are refused as well: a colour made of them could not be saved with its entry.
std::optional<double> parseNumber(QStringView piece) {
    const QByteArray bytes = piece.toUtf8();
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes[0]))) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> numberIn(QStringView piece, double lowest, double highest) {
    const auto value = parseNumber(piece);
    if (!value || *value < lowest || *value > highest) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> percent(QStringView piece) {
    if (!piece.endsWith(u'%')) {
        return std::nullopt;
    }
    return numberIn(piece.chopped(1), 0, 100);
}

std::optional<ColorValue> parseFunctional(QStringView text) {
    const qsizetype open = text.indexOf(u'(');
    if (open < 0 || !text.endsWith(u')')) {
        return std::nullopt;
    }
    const QStringView name = text.first(open);
    // The final ")" may be the "(" itself only in "(" + ")" == "()"; then there are no pieces.
    const qsizetype argumentsLength = text.size() - 1 - (open + 1);
    QList<QStringView> pieces;
    if (argumentsLength > 0) {
        for (QStringView piece : text.sliced(open + 1, argumentsLength).split(u',')) {
            if (!piece.isEmpty()) {
                pieces.append(TextCharacters::trimSpacesAndTabs(piece));
            }
        }
    }
    const bool isRGB = name == u"rgb" || name == u"rgba";
    const bool isHSL = name == u"hsl" || name == u"hsla";
    const bool hasAlpha = name == u"rgba" || name == u"hsla";
    if ((!isRGB && !isHSL) || pieces.size() != (hasAlpha ? 4 : 3)) {
        return std::nullopt;
    }
    double alpha = 1;
    if (hasAlpha) {
        const auto value = numberIn(pieces[3], 0, 1);
        if (!value) {
            return std::nullopt;
        }
        alpha = *value;
    }
    if (isRGB) {
        const auto red = numberIn(pieces[0], 0, 255);
        const auto green = numberIn(pieces[1], 0, 255);
        const auto blue = numberIn(pieces[2], 0, 255);
        if (!red || !green || !blue) {
            return std::nullopt;
        }
        return ColorValue{*red / 255, *green / 255, *blue / 255, alpha};
    }
    const auto hue = parseNumber(pieces[0]);
    const auto saturation = percent(pieces[1]);
    const auto lightness = percent(pieces[2]);
    if (!hue || !saturation || !lightness) {
        return std::nullopt;
    }
    return ColorValue::fromHSL(*hue, *saturation / 100, *lightness / 100, alpha);
}

double roundedToSixPlaces(double value) {
    return std::round(value * 1'000'000) / 1'000'000;
}

} // namespace

std::optional<ColorValue> ColorValue::parse(const QString& input) {
    const QString text = TextCharacters::trimSpacesAndTabs(input).toString().toLower();
    if (text.startsWith(u'#')) {
        return parseHex(QStringView(text).sliced(1));
    }
    return parseFunctional(text);
}

ColorValue ColorValue::fromHSL(double hue, double saturation, double lightness, double alpha) {
    const double h = std::fmod(std::fmod(hue, 360) + 360, 360);
    const double s = saturation;
    const double l = lightness;
    if (s <= 0) {
        return ColorValue{l, l, l, alpha};
    }
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    const auto channel = [p, q](double t) {
        if (t < 0) {
            t += 1;
        } else if (t > 1) {
            t -= 1;
        }
        if (t < 1.0 / 6) {
            return p + (q - p) * 6 * t;
        }
        if (t < 1.0 / 2) {
            return q;
        }
        if (t < 2.0 / 3) {
            return p + (q - p) * (2.0 / 3 - t) * 6;
        }
        return p;
    };
    return ColorValue{roundedToSixPlaces(channel(h / 360 + 1.0 / 3)),
                      roundedToSixPlaces(channel(h / 360)),
                      roundedToSixPlaces(channel(h / 360 - 1.0 / 3)), alpha};
}

} // namespace vellomira
