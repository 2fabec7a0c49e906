#pragma once

#include "App/ClipboardHistory/TextContrast.h"

#include <QColor>
#include <QPalette>

class QApplication;

namespace vellomira {

// How the program looks and speaks wherever Qt draws for it: its names, secondary text that
// reads against its background, and Qt's own buttons and dialogs in Spanish.
namespace Appearance {

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white), as the web's
// accessibility guidelines measure it.
double contrast(const QColor& a, const QColor& b);

// Ratio that secondary text keeps against the backgrounds it is drawn on.
inline constexpr double secondaryContrast = TextContrast::secondary;

// The palette with its secondary text (the placeholder colour, which every page uses for it)
// moved toward the main text until it reads against both the window and the fields.
QPalette readable(QPalette palette);

// Sets the application's names, a readable palette and Qt's Spanish translations; the
// translations are looked for where Qt's own are installed. Call once, after the
// application object exists.
void apply(QApplication& application);

} // namespace Appearance

} // namespace vellomira
