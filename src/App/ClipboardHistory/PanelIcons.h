#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

namespace vellomira {

// Where the panel's widgets get the icons of the symbols they name ("star.fill", "pin"), drawn
// in a colour where the icon is a drawing of ours: the program hands in its one mapping of
// symbols to icons; without one, symbols draw nothing.
struct PanelIcons {
    std::function<QIcon(const QString& symbol, const QColor& color)> symbol;
    // Every tile draws symbols at every repaint: each is made once per colour. Copies share it.
    std::shared_ptr<QHash<QString, QIcon>> made = std::make_shared<QHash<QString, QIcon>>();

    QIcon icon(const QString& name, const QColor& color = QColor(0x3c, 0x3c, 0x43)) const {
        if (!symbol) {
            return QIcon();
        }
        const QString key = name + QLatin1Char('#') + color.name(QColor::HexArgb);
        if (const auto it = made->constFind(key); it != made->cend()) {
            return *it;
        }
        const QIcon icon = symbol(name, color);
        made->insert(key, icon);
        return icon;
    }
};

} // namespace vellomira
