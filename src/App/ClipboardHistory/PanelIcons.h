#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <functional>

namespace vellomira {

// Where the panel's widgets get the icons of the symbols they name ("star.fill", "pin"), drawn
// in a colour where the icon is a drawing of ours: the program hands in its one mapping of
// symbols to icons; without one, symbols draw nothing.
struct PanelIcons {
    std::function<QIcon(const QString& symbol, const QColor& color)> symbol;

    QIcon icon(const QString& name, const QColor& color = QColor(0x3c, 0x3c, 0x43)) const {
        return symbol ? symbol(name, color) : QIcon();
    }
};

} // namespace vellomira
