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
        {QStringLiteral("speaker.wave.2.fill"),
         {"", "<path d='M4 9h4l5-4v14l-5-4H4Z' fill='currentColor'/>"
              "<path d='M16 9a4 4 0 0 1 0 6M18.5 6.5a7.5 7.5 0 0 1 0 11'/>"}},
        {QStringLiteral("speaker.slash.fill"),
         {"", "<path d='M4 9h4l5-4v14l-5-4H4Z' fill='currentColor'/><path d='M3 3l18 18'/>"}},
        {QStringLiteral("hifispeaker"),
         {"",
          "<rect x='6' y='2.5' width='12' height='19' rx='2'/><circle cx='12' cy='14.5' r='3.5'/>"
          "<path d='M12 6.5v.5'/>"}},
        {QStringLiteral("slider.vertical.3"),
         {"", "<path d='M6 3v18M12 3v18M18 3v18'/><circle cx='6' cy='15' r='2' fill='white'/>"
              "<circle cx='12' cy='8' r='2' fill='white'/>"
              "<circle cx='18' cy='13' r='2' fill='white'/>"}},
        {QStringLiteral("phone.fill"),
         {"", "<path d='M6.5 3.5l3 3.5-2 2.5a11 11 0 0 0 7 7l2.5-2 3.5 3-2 3C11 21 3 13 3.5 5.5Z' "
              "fill='currentColor'/>"}},
        {QStringLiteral("checkmark"), {"", "<path d='M5 12.5l4.5 4.5L19 7' stroke-width='2.4'/>"}},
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
        // The clipboard history panel: its toolbar, status area and sidebar, and the kinds of
        // its entries.
        {QStringLiteral("pin"),
         {"", "<path d='M9 3h6l-1 6 3 3v2H7v-2l3-3Z'/><path d='M12 14v7'/>"}},
        {QStringLiteral("pin.fill"),
         {"", "<path d='M9 3h6l-1 6 3 3v2H7v-2l3-3Z' fill='currentColor'/><path d='M12 14v7'/>"}},
        {QStringLiteral("magnifyingglass"),
         {"edit-find", "<circle cx='10.5' cy='10.5' r='6.5'/><path d='M15.5 15.5L21 21'/>"}},
        {QStringLiteral("pause.circle.fill"),
         {"", "<circle cx='12' cy='12' r='9.5'/><path d='M10 8.5v7M14 8.5v7'/>"}},
        {QStringLiteral("info.circle"),
         {"", "<circle cx='12' cy='12' r='9.5'/><path d='M12 11v6M12 7.5v.5'/>"}},
        {QStringLiteral("keyboard.badge.ellipsis"),
         {"", "<rect x='2' y='7' width='16' height='11' rx='2'/>"
              "<path d='M5.5 11h1M9 11h1M12.5 11h1M6.5 14.5h7'/>"
              "<path d='M19 4.5h.5M21.5 4.5h.5M16.5 4.5h.5'/>"}},
        {QStringLiteral("lock.slash"),
         {"", "<rect x='6' y='11' width='12' height='9' rx='1.5'/>"
              "<path d='M8.5 11V8a3.5 3.5 0 0 1 6.5-1.8M4 3l16 18'/>"}},
        {QStringLiteral("lock.fill"),
         {"", "<rect x='6' y='11' width='12' height='9' rx='1.5' fill='currentColor'/>"
              "<path d='M8.5 11V8a3.5 3.5 0 0 1 7 0v3'/>"}},
        {QStringLiteral("star"),
         {"",
          "<path d='M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9Z'/>"}},
        {QStringLiteral("star.fill"),
         {"", "<path d='M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9Z' "
              "fill='currentColor'/>"}},
        {QStringLiteral("list.bullet"),
         {"", "<path d='M9 6h11M9 12h11M9 18h11M4.5 6h.5M4.5 12h.5M4.5 18h.5'/>"}},
        {QStringLiteral("plus"), {"", "<path d='M12 5v14M5 12h14'/>"}},
        {QStringLiteral("app.dashed"),
         {"", "<rect x='4' y='4' width='16' height='16' rx='4' stroke-dasharray='3 2.5'/>"}},
        {QStringLiteral("hand.point.right"),
         {"", "<path d='M3 10h5l2-4c1 0 2 1 1.5 2.5L11 10h9a1.5 1.5 0 0 1 0 3h-5'/>"
              "<path d='M3 10v9h9a1.5 1.5 0 0 0 0-3M12 16h1a1.5 1.5 0 0 0 0-3h1'/>"}},
        {QStringLiteral("text.alignleft"), {"", "<path d='M4 6h16M4 10h11M4 14h16M4 18h9'/>"}},
        {QStringLiteral("link"),
         {"", "<path d='M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1'/>"
              "<path d='M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1'/>"}},
        {QStringLiteral("envelope"),
         {"", "<rect x='3' y='5' width='18' height='14' rx='2'/><path d='M3.5 6l8.5 7 8.5-7'/>"}},
        {QStringLiteral("paintpalette"),
         {"", "<path d='M12 3a9 9 0 0 0 0 18c1.5 0 2-1 1.5-2.2S13.5 16 15 16h2a4 4 0 0 0 4-4 "
              "9 9 0 0 0-9-9Z'/><path d='M7.5 11h.5M10 7.5h.5M14.5 7.5h.5'/>"}},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"),
         {"", "<path d='M8 7l-5 5 5 5M16 7l5 5-5 5M14 4l-4 16'/>"}},
        {QStringLiteral("tablecells"),
         {"", "<rect x='3' y='4' width='18' height='16' rx='2'/>"
              "<path d='M3 9.5h18M3 15h18M9 4v16M15 4v16'/>"}},
        {QStringLiteral("photo"),
         {"", "<rect x='3' y='5' width='18' height='14' rx='2'/><circle cx='9' cy='10' r='1.5'/>"
              "<path d='M4 17l5-5 4 4 3-3 4 4'/>"}},
        {QStringLiteral("camera.viewfinder"),
         {"", "<path d='M3 8V5h3M18 5h3v3M21 16v3h-3M6 19H3v-3'/>"
              "<rect x='7' y='9' width='10' height='7' rx='1.5'/><circle cx='12' cy='12.5' "
              "r='2'/>"}},
        {QStringLiteral("doc"), {"", "<path d='M6 3h8l4 4v14H6Z'/><path d='M14 3v4h4'/>"}},
        {QStringLiteral("doc.on.doc"),
         {"", "<path d='M8 6h7l3 3v12H8Z'/><path d='M6 18H4V3h8l2 2'/>"}},
        {QStringLiteral("waveform"),
         {"", "<path d='M3 12h2M7 8v8M11 4v16M15 7v10M19 10v4M21 12h0'/>"}},
        {QStringLiteral("film"),
         {"", "<rect x='4' y='3' width='16' height='18' rx='2'/>"
              "<path d='M8 3v18M16 3v18M4 8h4M4 12h4M4 16h4M16 8h4M16 12h4M16 16h4'/>"}},
        {QStringLiteral("calendar"),
         {"",
          "<rect x='3' y='5' width='18' height='16' rx='2'/><path d='M3 10h18M8 3v4M16 3v4'/>"}},
        {QStringLiteral("shippingbox"),
         {"", "<path d='M12 3l8.5 4.5v9L12 21l-8.5-4.5v-9Z'/>"
              "<path d='M3.5 7.5L12 12l8.5-4.5M12 12v9M8 5.3l8.5 4.5'/>"}},
        {QStringLiteral("questionmark.square.dashed"),
         {"", "<rect x='3.5' y='3.5' width='17' height='17' rx='3' stroke-dasharray='3 2.5'/>"
              "<path d='M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7M12 16.5v.5'/>"}},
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
    // The colour is also the current colour, which filled shapes name.
    return QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' "
                             "fill='none' color='") +
           color.name().toLatin1() + QByteArrayLiteral("' stroke='") + color.name().toLatin1() +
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
    // A light mark inside a dark edge: it reads on light and dark panels alike, and the
    // program cannot know which one the desktop draws.
    const QByteArray mark =
        QByteArrayLiteral("<path d='M5 5l7 14 7-14'/><path d='M3 5h4M17 5h4'/>");
    const QByteArray document =
        QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' "
                          "fill='none' stroke-linecap='round' stroke-linejoin='round'>"
                          "<g stroke='#1f1f1f' stroke-width='5'>") +
        mark + QByteArrayLiteral("</g><g stroke='#f4f4f4' stroke-width='2.6'>") + mark +
        QByteArrayLiteral("</g></svg>");
    return iconFromSvg(document);
}

} // namespace vellomira
