#include "App/ClipboardHistory/TextContrast.h"

#include <algorithm>
#include <cmath>

namespace vellomira::TextContrast {

namespace {

double linearChannel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

} // namespace

double ratio(const QColor& a, const QColor& b) {
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor over(const QColor& from, const QColor& to, double opacity) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * opacity),
                            float(a.greenF() + (b.greenF() - a.greenF()) * opacity),
                            float(a.blueF() + (b.blueF() - a.blueF()) * opacity), 1.0f);
}

QColor readable(const QColor& muted, const QColor& text, std::initializer_list<QColor> backgrounds,
                double minimum) {
    if (backgrounds.size() == 0) {
        return muted;
    }
    const QColor first = *backgrounds.begin();
    const QColor shown = over(first, muted, muted.alphaF());
    const auto reads = [&](const QColor& color) {
        return std::all_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& background) {
            return ratio(color, background) >= minimum;
        });
    };
    // Half-transparent text shows differently on each background: where it reads on all of
    // them it is left as it is.
    if (std::all_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& background) {
            return ratio(over(background, muted, muted.alphaF()), background) >= minimum;
        })) {
        return muted;
    }
    for (int step = 1; step <= 40; ++step) {
        const QColor candidate = over(shown, text, step / 40.0);
        if (reads(candidate)) {
            return candidate;
        }
    }
    return text;
}

} // namespace vellomira::TextContrast
