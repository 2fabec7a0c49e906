#include "App/ClipboardHistory/HistoryTilePainter.h"

#include "App/ClipboardHistory/TextContrast.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace vellomira {

namespace {

using Preview = HistoryTileContent::Preview;

constexpr qreal footerHeight = 16.0;
constexpr qreal rowSpacing = 6.0;

QFont sized(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor yellow() {
    return QColor(0xF5, 0xB8, 0x00);
}

} // namespace

HistoryTilePainter::HistoryTilePainter(const QPalette& palette, const QFont& font, PanelIcons icons,
                                       PictureSource pictures)
    : palette_(palette), icons_(std::move(icons)), pictures_(std::move(pictures)) {
    // The sizes of the design's text styles, in the points of this desktop.
    body_ = sized(font, 12);
    mono_ = sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), 12);
    semibold_ = body_;
    semibold_.setWeight(QFont::DemiBold);
    caption_ = sized(font, 11);
    caption2_ = sized(font, 10);
    bullets_ = sized(mono_, 16);
}

HistoryTilePainter::Footer HistoryTilePainter::footer(const QRectF& inner,
                                                      const HistoryTileContent& content) const {
    Footer footer;
    const qreal top = inner.bottom() - footerHeight;
    footer.icon = QRectF(inner.left(), top + 1, 14, 14);
    qreal right = inner.right();
    if (content.shortcutBadge) {
        const qreal width = QFontMetricsF(caption2_).horizontalAdvance(*content.shortcutBadge) + 8;
        footer.badge = QRectF(right - width, top + 1, width, footerHeight - 2);
        right = footer.badge.left() - 4;
    }
    if (content.showsStar) {
        footer.star = QRectF(right - 14, top + 1, 14, 14);
        right = footer.star.left() - 4;
    }
    footer.time = QRectF(footer.icon.right() + 4, top,
                         std::max(0.0, right - 2 - footer.icon.right() - 4), footerHeight);
    return footer;
}

QRectF HistoryTilePainter::starRect(const QRectF& rect, const HistoryTileContent& content) const {
    if (!content.showsStar) {
        return QRectF();
    }
    return footer(rect.adjusted(padding, padding, -padding, -padding), content).star;
}

QImage HistoryTilePainter::picture(const std::optional<QByteArray>& bytes, const QString& key,
                                   QSizeF size, bool fill, qreal ratio) const {
    if (!bytes || !pictures_) {
        return QImage();
    }
    return pictures_(key, *bytes, (size * ratio).toSize(), fill);
}

QColor HistoryTilePainter::background(const HistoryTileContent& content) const {
    // A selected card is the accent, faint, over the grid, which is drawn in the window's
    // colour.
    return content.isSelected ? TextContrast::over(palette_.color(QPalette::Window),
                                                   palette_.color(QPalette::Highlight), 0.16)
                              : palette_.color(QPalette::Base);
}

QColor HistoryTilePainter::secondaryOn(const QColor& background) const {
    // With a margin that the rounding of painted colours to whole values cannot eat.
    return TextContrast::readable(palette_.color(QPalette::PlaceholderText),
                                  palette_.color(QPalette::Text), {background},
                                  TextContrast::secondary + 0.1);
}

void HistoryTilePainter::paint(QPainter& painter, const QRectF& rect,
                               const HistoryTileContent& content, qreal ratio) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette_.color(QPalette::Highlight);
    const qreal border = content.borderWidth;
    // The border is drawn inside the edge: the path is inset by half its width.
    const QRectF card = rect.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(content.isSelected ? accent : palette_.color(QPalette::Mid), border));
    painter.setBrush(background(content));
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);

    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    const QRectF area(inner.left(), inner.top(), inner.width(),
                      std::max(0.0, inner.height() - footerHeight - rowSpacing));
    painter.save();
    painter.setClipRect(area);
    paintPreview(painter, area, content, ratio);
    if (content.infoBadge) {
        paintBadge(painter, area, *content.infoBadge);
    }
    painter.restore();
    paintFooter(painter, inner, content, ratio);
    painter.restore();
}

void HistoryTilePainter::paintPreview(QPainter& painter, const QRectF& area,
                                      const HistoryTileContent& content, qreal ratio) const {
    const QColor text = palette_.color(QPalette::Text);
    const QColor secondary = secondaryOn(background(content));
    const QFont& font = content.monospaced ? mono_ : body_;
    switch (content.preview) {
    case Preview::text:
    case Preview::privateRevealed:
        paintText(painter, area, content.text, font, content.lineLimit, text);
        return;
    case Preview::iconWithText: {
        const QRectF symbol(area.left(), area.top(), 22, 22);
        paintSymbol(painter, symbol, content.symbol, secondary);
        paintText(painter, area.adjusted(0, symbol.height() + 4, 0, 0), content.text, font,
                  content.lineLimit, text);
        return;
    }
    case Preview::link: {
        const QRectF icon(area.left(), area.top(), 24, 24);
        paintIcon(painter, icon, content.picture, content.pictureKey, content.symbol, secondary,
                  ratio);
        const QRectF column = area.adjusted(icon.width() + 6, 0, 0, 0);
        if (content.linkTitle) {
            const qreal used = paintText(painter, column, *content.linkTitle, semibold_, 2, text);
            paintText(painter, column.adjusted(0, used + 2, 0, 0), content.text, caption2_, 1,
                      secondary);
        } else {
            paintText(painter, column, content.text, body_, content.lineLimit, text);
        }
        return;
    }
    case Preview::color: {
        const qreal line = QFontMetricsF(mono_).height();
        if (content.swatch) {
            const ColorValue& value = *content.swatch;
            const QRectF swatch(area.left(), area.top(), area.width(),
                                std::max(0.0, area.height() - line - 6));
            QColor color = QColor::fromRgbF(float(value.red), float(value.green), float(value.blue),
                                            float(value.alpha));
            painter.setPen(QPen(palette_.color(QPalette::Mid), 0.5));
            painter.setBrush(color);
            painter.drawRoundedRect(swatch.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
            paintText(painter, area.adjusted(0, swatch.height() + 6, 0, 0), content.text, mono_, 1,
                      text);
        } else {
            paintText(painter, area, content.text, mono_, 1, text);
        }
        return;
    }
    case Preview::image: {
        const QImage image = picture(content.picture, content.pictureKey, area.size(), true, ratio);
        if (image.isNull()) {
            return;
        }
        QPainterPath clip;
        clip.addRoundedRect(area, 4, 4);
        painter.save();
        painter.setClipPath(clip, Qt::IntersectClip);
        QSizeF shown = QSizeF(image.size()) / ratio;
        shown.scale(area.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(
            QRectF(area.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), image);
        painter.restore();
        return;
    }
    case Preview::files: {
        const QRectF icon(area.left(), area.top(), 32, 32);
        paintIcon(painter, icon, content.picture, content.pictureKey, content.symbol, secondary,
                  ratio);
        qreal y = area.top();
        const QFontMetricsF metrics(body_);
        const qreal left = icon.right() + 6;
        painter.setFont(body_);
        painter.setPen(text);
        for (const QString& name : content.fileNames) {
            const QString elided = metrics.elidedText(name, Qt::ElideMiddle, area.right() - left);
            painter.drawText(QPointF(left, y + metrics.ascent()), elided);
            y += metrics.height() + 1;
        }
        if (content.moreFiles) {
            painter.setFont(caption2_);
            painter.setPen(secondary);
            painter.drawText(QPointF(left, y + QFontMetricsF(caption2_).ascent()),
                             *content.moreFiles);
        }
        return;
    }
    case Preview::privateHidden: {
        painter.setFont(bullets_);
        painter.setPen(text);
        const QFontMetricsF metrics(bullets_);
        painter.drawText(QPointF(area.left(), area.top() + metrics.ascent()), content.text);
        const qreal y = area.top() + metrics.height() + 4;
        paintSymbol(painter, QRectF(area.left(), y, 13, 13), QStringLiteral("lock.fill"),
                    secondary);
        painter.setFont(caption_);
        painter.setPen(secondary);
        painter.drawText(QPointF(area.left() + 17, y + QFontMetricsF(caption_).ascent() - 1),
                         content.privateLabel);
        return;
    }
    }
}

void HistoryTilePainter::paintBadge(QPainter& painter, const QRectF& area,
                                    const QString& text) const {
    const QFontMetricsF metrics(caption2_);
    const QSizeF size(metrics.horizontalAdvance(text) + 10, metrics.height() + 2);
    const QRectF badge(area.bottomRight() - QPointF(size.width(), size.height()), size);
    painter.setPen(QPen(palette_.color(QPalette::Mid), 0.5));
    painter.setBrush(withAlpha(palette_.color(QPalette::Window), 0.9));
    painter.drawRoundedRect(badge.adjusted(0.25, 0.25, -0.25, -0.25), size.height() / 2,
                            size.height() / 2);
    painter.setFont(caption2_);
    painter.setPen(palette_.color(QPalette::Text));
    painter.drawText(badge, Qt::AlignCenter, text);
}

void HistoryTilePainter::paintFooter(QPainter& painter, const QRectF& inner,
                                     const HistoryTileContent& content, qreal ratio) const {
    const Footer parts = footer(inner, content);
    const QColor card = background(content);
    const QColor secondary = secondaryOn(card);
    paintIcon(painter, parts.icon, content.sourceIcon, content.sourceIconKey,
              QStringLiteral("app.dashed"), secondary, ratio);
    painter.setFont(caption2_);
    painter.setPen(secondary);
    painter.drawText(
        parts.time, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(caption2_).elidedText(content.time, Qt::ElideRight, parts.time.width()));
    if (content.showsStar) {
        paintSymbol(painter, parts.star,
                    content.isFavorite ? QStringLiteral("star.fill") : QStringLiteral("star"),
                    content.isFavorite ? yellow() : secondary);
    }
    if (content.shortcutBadge) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette_.color(QPalette::Text), badgeShade));
        painter.drawRoundedRect(parts.badge, parts.badge.height() / 2, parts.badge.height() / 2);
        painter.setPen(
            secondaryOn(TextContrast::over(card, palette_.color(QPalette::Text), badgeShade)));
        painter.drawText(parts.badge, Qt::AlignCenter, *content.shortcutBadge);
    }
}

namespace {

// Lays a text out for a tile: wrapped to the width, at most `lines` lines and no more than fit
// the height. Returns how many lines were made and whether text was left out.
std::pair<int, bool> layOutText(QTextLayout& layout, QSizeF area, int lines) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(layout.font());
    qreal y = 0;
    int made = 0;
    bool cut = false;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        if (made == lines || y + metrics.height() > area.height() + 0.5) {
            cut = true;
            break;
        }
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++made;
    }
    layout.endLayout();
    return {made, cut};
}

// Line breaks of the text are the layout's line separators.
QString withLineSeparators(const QString& text) {
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return laidOut;
}

// A line's own text, without the blanks and the line break it ends with.
QString lineText(const QTextLayout& layout, const QTextLine& line) {
    QString own = layout.text().mid(line.textStart(), line.textLength());
    while (!own.isEmpty() && own.back().isSpace()) {
        own.chop(1);
    }
    return own;
}

// The last line shown of a cut text: that line's own text and an ellipsis, shortened to the
// width. Only that line: the lines left out are not run into it.
QString cutLine(const QTextLayout& layout, const QTextLine& line, qreal width) {
    return QFontMetricsF(layout.font())
        .elidedText(lineText(layout, line) + QStringLiteral("…"), Qt::ElideRight, width);
}

} // namespace

QStringList HistoryTilePainter::shownLines(const QString& text, const QFont& font, QSizeF area,
                                           int lines) {
    QStringList shown;
    if (text.isEmpty() || area.height() <= 0 || area.width() <= 0) {
        return shown;
    }
    QTextLayout layout(withLineSeparators(text), font);
    const auto [made, cut] = layOutText(layout, area, lines);
    for (int i = 0; i < made; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (cut && i == made - 1) {
            shown.append(cutLine(layout, line, area.width()));
        } else {
            shown.append(lineText(layout, line));
        }
    }
    return shown;
}

qreal HistoryTilePainter::paintText(QPainter& painter, const QRectF& area, const QString& text,
                                    const QFont& font, int lines, const QColor& color) const {
    if (text.isEmpty() || area.height() <= 0 || area.width() <= 0) {
        return 0;
    }
    QTextLayout layout(withLineSeparators(text), font);
    const auto [made, cut] = layOutText(layout, area.size(), lines);
    painter.setPen(color);
    painter.setFont(font);
    qreal height = 0;
    for (int i = 0; i < made; ++i) {
        const QTextLine line = layout.lineAt(i);
        const QPointF origin = area.topLeft() + line.position();
        if (cut && i == made - 1) {
            painter.drawText(QPointF(origin.x(), origin.y() + line.ascent()),
                             cutLine(layout, line, area.width()));
        } else {
            line.draw(&painter, area.topLeft());
        }
        height = line.position().y() + line.height();
    }
    return height;
}

void HistoryTilePainter::paintIcon(QPainter& painter, const QRectF& area,
                                   const std::optional<QByteArray>& bytes, const QString& key,
                                   const QString& symbol, const QColor& color, qreal ratio) const {
    if (!bytes) {
        paintSymbol(painter, area, symbol, color);
        return;
    }
    // A picture still being decoded leaves its place empty for the moment.
    const QImage image = picture(bytes, key, area.size(), false, ratio);
    if (!image.isNull()) {
        QSizeF shown = QSizeF(image.size()) / ratio;
        shown.scale(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(area.topLeft(), shown), image);
    }
}

void HistoryTilePainter::paintSymbol(QPainter& painter, const QRectF& area, const QString& symbol,
                                     const QColor& color) const {
    const QIcon icon = icons_.icon(symbol, color);
    if (icon.isNull()) {
        return;
    }
    icon.paint(&painter, area.toAlignedRect(), Qt::AlignLeft | Qt::AlignTop);
}

} // namespace vellomira
