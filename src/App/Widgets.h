#pragma once

#include <QString>

class QBoxLayout;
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
// Replaces a page's content with a new, empty one laid out vertically with the form's margins
// and `spacing`; the old content may be the sender of the click that led here, so it goes once
// the event is handled. Returns the new content's layout.
QBoxLayout* replaceContent(QWidget* page, QWidget*& content, int spacing);
// A card of the grouped form, with an optional header above it; its layout is returned.
QBoxLayout* section(QBoxLayout* page, const QString& header = QString());

} // namespace Widgets

} // namespace vellomira
