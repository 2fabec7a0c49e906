#include "App/SymbolIcons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vellomira {

namespace {

struct Symbol {
    const char* themeName;
    // The body of a 24 × 24 SVG drawn with strokes of the given colour.
    const char* body;
};

const QHash<QString, Symbol>& symbols() {
    static const QHash<QString, Symbol> table{
        {QStringLiteral("cursorarrow.click.2"),
         {"input-mouse", "<path d='M9 7v13l3.5-3.5 2.5 5.5 2-1-2.5-5.5H19Z'/>"
                         "<path d='M5 3l1.5 1.5M9 1.5v2M2.5 7h2'/>"}},
        {QStringLiteral("macwindow"),
         {"", "<rect x='3' y='5' width='18' height='14' rx='2'/><path d='M3 9h18'/>"}},
        {QStringLiteral("scissors"),
         {"edit-cut", "<circle cx='6' cy='18' r='3'/><circle cx='18' cy='18' r='3'/>"
                      "<path d='M8 16L18 3M16 16L6 3'/>"}},
        {QStringLiteral("folder"), {"folder", "<path d='M3 6h6l2 2h10v11H3Z'/>"}},
        {QStringLiteral("keyboard"),
         {"input-keyboard", "<rect x='2' y='6' width='20' height='12' rx='2'/>"
                            "<path d='M6 10h1M10 10h1M14 10h1M18 10h1M7 14h10'/>"}},
        {QStringLiteral("list.bullet.clipboard"),
         {"edit-paste", "<rect x='5' y='4' width='14' height='17' rx='2'/>"
                        "<rect x='9' y='2' width='6' height='4' rx='1'/>"
                        "<path d='M8 10h.5M11 10h5M8 14h.5M11 14h5M8 18h.5M11 18h3'/>"}},
        {QStringLiteral("doc.on.clipboard"),
         {"edit-paste", "<rect x='4' y='4' width='13' height='17' rx='2'/>"
                        "<rect x='7.5' y='2' width='6' height='4' rx='1'/>"
                        "<path d='M19 8v13a2 2 0 0 1-2 2H8'/>"}},
        {QStringLiteral("slider.horizontal.3"),
         {"", "<path d='M3 6h18M3 12h18M3 18h18'/><circle cx='9' cy='6' r='2' fill='white'/>"
              "<circle cx='16' cy='12' r='2' fill='white'/>"
              "<circle cx='7' cy='18' r='2' fill='white'/>"}},
        {QStringLiteral("speaker.wave.2"),
         {"audio-volume-high", "<path d='M4 9h4l5-4v14l-5-4H4Z'/>"
                               "<path d='M16 9a4 4 0 0 1 0 6M18.5 6.5a7.5 7.5 0 0 1 0 11'/>"}},
        {QStringLiteral("square.grid.2x2"),
         {"view-grid", "<rect x='3' y='3' width='7.5' height='7.5' rx='1.5'/>"
                       "<rect x='13.5' y='3' width='7.5' height='7.5' rx='1.5'/>"
                       "<rect x='3' y='13.5' width='7.5' height='7.5' rx='1.5'/>"
                       "<rect x='13.5' y='13.5' width='7.5' height='7.5' rx='1.5'/>"}},
        {QStringLiteral("gearshape"),
         {"preferences-system",
          "<circle cx='12' cy='12' r='3'/><circle cx='12' cy='12' r='7'/>"
          "<path d='M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1"
          "M4.9 19.1L7 17M17 7l2.1-2.1'/>"}},
        {QStringLiteral("lock.shield"),
         {"security-high", "<path d='M12 2l8 3v6c0 5-3.5 9-8 11-4.5-2-8-6-8-11V5Z'/>"
                           "<rect x='9' y='11' width='6' height='5' rx='1'/>"
                           "<path d='M10 11V9.5a2 2 0 0 1 4 0V11'/>"}},
        {QStringLiteral("lock.circle"),
         {"changes-prevent", "<circle cx='12' cy='12' r='9.5'/>"
                             "<rect x='8.5' y='11' width='7' height='5.5' rx='1'/>"
                             "<path d='M10 11V9a2 2 0 0 1 4 0v2'/>"}},
        {QStringLiteral("checkmark.circle"),
         {"emblem-default", "<circle cx='12' cy='12' r='9.5'/><path d='M7.5 12.5l3 3 6-7'/>"}},
        {QStringLiteral("exclamationmark.triangle"),
         {"dialog-warning", "<path d='M12 3l10 18H2Z'/><path d='M12 9.5v5M12 17.5v.5'/>"}},
        {QStringLiteral("clock"),
         {"", "<circle cx='12' cy='12' r='9.5'/><path d='M12 6.5V12l3.5 2.5'/>"}},
        {QStringLiteral("menubar.rectangle"),
         {"", "<rect x='3' y='4' width='18' height='16' rx='2'/><path d='M3 8.5h18'/>"}},
        {QStringLiteral("sidebar.left"),
         {"", "<rect x='3' y='4' width='18' height='16' rx='2'/><path d='M9.5 4v16'/>"}},
        {QStringLiteral("vellomira"),
         {"", "<path d='M5 5l7 14 7-14' stroke-width='2.6'/>"
              "<path d='M3 5h4M17 5h4' stroke-width='1.8'/>"}},
    };
    return table;
}

QIcon iconFromSvg(const QByteArray& document) {
    QSvgRenderer renderer(document);
    QIcon icon;
    if (!renderer.isValid()) {
        return icon;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QString SymbolIcons::themeName(const QString& symbol) {
    const auto it = symbols().constFind(symbol);
    return it == symbols().cend() ? QString() : QString::fromLatin1(it->themeName);
}

QByteArray SymbolIcons::svg(const QString& symbol, const QColor& color) {
    const auto it = symbols().constFind(symbol);
    if (it == symbols().cend()) {
        return {};
    }
    return QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' "
                             "fill='none' stroke='") +
           color.name().toLatin1() +
           QByteArrayLiteral("' stroke-width='1.6' stroke-linecap='round' "
                             "stroke-linejoin='round'>") +
           QByteArray(it->body) + QByteArrayLiteral("</svg>");
}

QIcon SymbolIcons::drawnIcon(const QString& symbol, const QColor& color) {
    return iconFromSvg(svg(symbol, color));
}

QIcon SymbolIcons::icon(const QString& symbol, const QColor& color) {
    const QString name = themeName(symbol);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    return drawnIcon(symbol, color);
}

QIcon SymbolIcons::applicationIcon() {
    const QByteArray document = QByteArrayLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 64 64'>"
        "<defs><linearGradient id='g' x1='0' y1='0' x2='0' y2='1'>"
        "<stop offset='0' stop-color='#5b8def'/><stop offset='1' stop-color='#3457c9'/>"
        "</linearGradient></defs>"
        "<rect x='4' y='4' width='56' height='56' rx='14' fill='url(#g)'/>"
        "<path d='M18 19l14 27 14-27' fill='none' stroke='white' stroke-width='6' "
        "stroke-linecap='round' stroke-linejoin='round'/></svg>");
    return iconFromSvg(document);
}

QIcon SymbolIcons::statusItemIcon() {
    return drawnIcon(QStringLiteral("vellomira"), QColor(0xdd, 0xdd, 0xdd));
}

} // namespace vellomira
