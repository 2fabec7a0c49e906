#pragma once

#include <QColor>

namespace vellomira {

// Contrast of text against what it is drawn on, as the web's accessibility guidelines measure
// it, for every place the program draws text itself.
namespace TextContrast {

// The ratio that secondary text keeps against its background.
inline constexpr double secondary = 4.5;

// The contrast ratio of two opaque colours, from 1 (the same) to 21 (black on white).
double ratio(const QColor& a, const QColor& b);

// `to` laid over `from` at the given opacity: the opaque colour that shows.
QColor over(const QColor& from, const QColor& to, double opacity);

// `muted` (which may be half transparent) as it shows over `background`, moved toward `text`
// by the least step that keeps `minimum` against every one of the backgrounds: secondary text
// stays as muted as the guidelines allow.
QColor readable(const QColor& muted, const QColor& text, std::initializer_list<QColor> backgrounds,
                double minimum = secondary);

} // namespace TextContrast

} // namespace vellomira
