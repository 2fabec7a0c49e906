#pragma once

#include "App/ClipboardHistory/HistoryTileContent.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QStringList>
#include <functional>

class QPainter;

namespace vellomira {

// Draws one tile of the history grid from its content: the card, the preview by its kind, the
// information badge and the footer. It decides nothing about what to show.
class HistoryTilePainter {
public:
    // The decoded picture of a key at a size in device pixels; null while it is not ready.
    using PictureSource =
        std::function<QImage(const QString& key, const QByteArray& bytes, QSize size, bool fill)>;

    HistoryTilePainter(const QPalette& palette, const QFont& font, PanelIcons icons,
                       PictureSource pictures);

    void paint(QPainter& painter, const QRectF& rect, const HistoryTileContent& content,
               qreal devicePixelRatio) const;

    // Where the favourite star sits, for clicks; empty when the tile shows none.
    QRectF starRect(const QRectF& rect, const HistoryTileContent& content) const;

    // The lines of a text as a tile shows them: wrapped to the width of `area`, at most `lines`
    // of them and no more than fit its height, the last one cut with an ellipsis where text was
    // left out.
    static QStringList shownLines(const QString& text, const QFont& font, QSizeF area, int lines);

    static constexpr qreal padding = 8.0;
    static constexpr qreal cornerRadius = 8.0;

private:
    struct Footer {
        QRectF icon;
        QRectF time;
        QRectF star;
        QRectF badge;
    };

    // How much of the text colour shades the shortcut's badge.
    static constexpr qreal badgeShade = 0.1;

    Footer footer(const QRectF& inner, const HistoryTileContent& content) const;
    // The card's colour, opaque, as it shows over the grid.
    QColor background(const HistoryTileContent& content) const;
    // Secondary text that keeps its contrast on that background.
    QColor secondaryOn(const QColor& background) const;
    void paintPreview(QPainter& painter, const QRectF& area, const HistoryTileContent& content,
                      qreal ratio) const;
    void paintFooter(QPainter& painter, const QRectF& inner, const HistoryTileContent& content,
                     qreal ratio) const;
    void paintBadge(QPainter& painter, const QRectF& area, const QString& text) const;
    // Wrapped text, at most `lines` lines, the last one cut with an ellipsis; returns the
    // height drawn.
    qreal paintText(QPainter& painter, const QRectF& area, const QString& text, const QFont& font,
                    int lines, const QColor& color) const;
    void paintSymbol(QPainter& painter, const QRectF& area, const QString& symbol,
                     const QColor& color) const;
    // A picture fitted in the area, or the symbol where there is no picture.
    void paintIcon(QPainter& painter, const QRectF& area, const std::optional<QByteArray>& bytes,
                   const QString& key, const QString& symbol, const QColor& color,
                   qreal ratio) const;
    QImage picture(const std::optional<QByteArray>& bytes, const QString& key, QSizeF size,
                   bool fill, qreal ratio) const;

    QPalette palette_;
    QFont body_;
    QFont mono_;
    QFont semibold_;
    QFont caption_;
    QFont caption2_;
    QFont bullets_;
    PanelIcons icons_;
    PictureSource pictures_;
};

} // namespace vellomira
