#pragma once

#include <QString>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QWidget;

namespace vellomira {

// Small builders the window's pages share, so every page draws text, icons and sections alike.
namespace Widgets {

// A wrapping label; `secondary` draws it in the muted text colour.
QLabel* text(const QString& text, bool secondary = false, QWidget* parent = nullptr);
// A wrapping label whose font is scaled by `scale` and optionally bold.
QLabel* styledText(const QString& text, double scale, bool bold, QWidget* parent = nullptr);
// A symbol drawn at `size` points.
QLabel* symbol(const QString& symbol, int size, QWidget* parent = nullptr);
// A row of a symbol and a wrapping text.
QWidget* label(const QString& symbol, const QString& text, bool secondary,
               QWidget* parent = nullptr);
// Changes the symbol and text of a row made by label(), leaving it in place.
void setLabel(QWidget* label, const QString& symbol, const QString& text);
// Changes a label's text or a box's state only where it differs, so that a refresh that changes
// nothing repaints nothing. The box's toggled signal is held back: the box shows what the model
// holds, it does not change it.
void setText(QLabel* label, const QString& text);
void setChecked(QCheckBox* box, bool checked);
// Gives a page its content, laid out vertically with the form's margins and `spacing`. Returns
// the content's layout.
QBoxLayout* pageContent(QWidget* page, int spacing);
// A card of the grouped form, with an optional header above it; its layout is returned.
QBoxLayout* section(QBoxLayout* page, const QString& header = QString());

} // namespace Widgets

} // namespace vellomira
