#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace vellomira {

// The symbols the window, the menus and the panels name ("scissors", "lock.shield", ...) as
// icons: the desktop's icon theme where it has a matching freedesktop icon, else our own
// drawing of the symbol, so the program looks the same on a desktop whose theme lacks one.
namespace SymbolIcons {

// The freedesktop icon-theme name for a symbol; empty when the theme has none.
QString themeName(const QString& symbol);

// Our drawing of a symbol, an SVG document in `color`; empty for an unknown symbol.
QByteArray svg(const QString& symbol, const QColor& color);

// The theme's icon, else our drawing in `color`; a null icon for an unknown symbol.
QIcon icon(const QString& symbol, const QColor& color = QColor(0x3c, 0x3c, 0x43));

// Our drawing only, whatever the theme has (the status item and the program's own icon).
QIcon drawnIcon(const QString& symbol, const QColor& color = QColor(0x3c, 0x3c, 0x43));

// The program's icon and the monochrome status-item icon.
QIcon applicationIcon();
QIcon statusItemIcon();

} // namespace SymbolIcons

} // namespace vellomira
