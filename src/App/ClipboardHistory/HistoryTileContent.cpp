#include "App/ClipboardHistory/HistoryTileContent.h"

#include "Features/ClipboardHistory/HotKeyCombo.h"

#include "App/ClipboardHistory/ClipboardPresentation.h"
#include "App/ClipboardHistory/HistoryFormat.h"
#include "App/ClipboardHistory/HistoryPanelModel.h"

#include <QRegularExpression>
#include <array>

namespace vellomira {

namespace {

using Size = ClipboardHistorySettings::TileSize;

// Texts are cut before layout: a text preview never shows more, and a tile never lays out a
// whole copied book.
constexpr qsizetype previewCharacters = 480;
constexpr qsizetype snippetCharacters = 360;
constexpr qsizetype spokenCharacters = 60;
constexpr int fileNamesShown = 3;
// A link is shown whole, as far as its lines reach; nine lines of the widest tile hold far
// fewer characters than this. Laying out a copied link of megabytes took seconds at every
// opening of the panel.
constexpr qsizetype linkCharacters = 4096;

int byTileSize(Size size, std::array<int, 3> values) {
    return values[static_cast<size_t>(size)];
}

QString cut(const QString& text, qsizetype characters) {
    return text.left(characters).trimmed();
}

// The start of a text, as much as a tile could ever show, with an ellipsis where it goes on:
// the tile's own cut puts its ellipsis only after what it lays out.
QString shownPrefix(const QString& text, qsizetype characters) {
    if (text.size() <= characters) {
        return text;
    }
    // A pair of surrogates is one character: never split.
    const qsizetype end = text.at(characters - 1).isHighSurrogate() ? characters - 1 : characters;
    return text.left(end) + QStringLiteral("…");
}

QString appContentText(const ClipboardItem& item) {
    return QStringLiteral("Contenido de ") +
           (item.sourceName ? *item.sourceName : QStringLiteral("otra app"));
}

// The last part of a path as a file URL names it, trailing slashes aside.
QString lastComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

} // namespace

int HistoryTileContent::tileHeight(Size size) {
    return byTileSize(size, {112, 140, 190});
}

int HistoryTileContent::textLineLimit(Size size) {
    return byTileSize(size, {4, 6, 9});
}

int HistoryTileContent::iconTextLineLimit(Size size) {
    return byTileSize(size, {2, 4, 7});
}

HistoryTileContent HistoryTileContent::make(const ClipboardItem& item, const TileState& state,
                                            HistoryPanelModel& model, Date now,
                                            const QTimeZone& zone) {
    HistoryTileContent content;
    const int textLines = textLineLimit(state.size);
    const QString kindSymbol = ClipboardPresentation::symbol(item.kind);
    const QString kindTitle = ClipboardPresentation::title(item.kind);
    const auto iconWithText = [&](const QString& text, const QString& fallback, bool monospaced) {
        content.preview = Preview::iconWithText;
        content.symbol = kindSymbol;
        content.text = text.isEmpty() ? fallback : text;
        content.monospaced = monospaced;
        content.lineLimit = iconTextLineLimit(state.size);
    };
    const QString snippet = cut(item.text, snippetCharacters);

    if (item.isPrivate) {
        const std::optional<QString> revealed =
            state.revealPrivate ? model.revealedText(item.id) : std::nullopt;
        if (revealed) {
            content.preview = Preview::privateRevealed;
            content.text = cut(*revealed, previewCharacters);
            content.monospaced = true;
            content.lineLimit = textLines;
        } else {
            content.preview = Preview::privateHidden;
            content.text = QStringLiteral("••••••");
            content.privateLabel = model.feature().privateItemsAvailable()
                                       ? QStringLiteral("Privado")
                                       : QStringLiteral("Privado · No disponible");
        }
    } else {
        switch (item.kind) {
        case ItemKind::text:
        case ItemKind::richText:
        case ItemKind::code:
            content.preview = Preview::text;
            content.text = cut(item.text, previewCharacters);
            content.monospaced = item.kind == ItemKind::code;
            content.lineLimit = textLines;
            break;
        case ItemKind::link:
            content.preview = Preview::link;
            content.symbol = QStringLiteral("link");
            content.picture = model.thumbnail(item.id);
            content.pictureKey = HistoryPanelModel::thumbnailKey(item.id);
            content.linkTitle = item.linkTitle;
            content.text = shownPrefix(item.text, linkCharacters);
            content.lineLimit = item.linkTitle ? 1 : textLines;
            break;
        case ItemKind::email:
            iconWithText(snippet, QString(), false);
            break;
        case ItemKind::table:
            iconWithText(snippet, QString(), true);
            break;
        case ItemKind::color:
            content.preview = Preview::color;
            if (item.detail.kind() == ItemDetail::Kind::color) {
                content.swatch = item.detail.colorValue();
            }
            content.text = item.text;
            content.monospaced = true;
            content.lineLimit = 1;
            break;
        case ItemKind::image:
        case ItemKind::screenshot:
            content.picture = model.thumbnail(item.id);
            if (content.picture) {
                content.preview = Preview::image;
                content.pictureKey = HistoryPanelModel::thumbnailKey(item.id);
            } else {
                iconWithText(snippet, kindTitle, false);
            }
            break;
        case ItemKind::file:
        case ItemKind::files:
        case ItemKind::folder: {
            content.preview = Preview::files;
            content.symbol = kindSymbol;
            content.picture = model.fileIcon(item);
            content.pictureKey = HistoryPanelModel::fileIconKey(item.id);
            // Read line by line, with no string per path: a tile is made again whenever it is
            // drawn anew.
            qsizetype paths = 0;
            for (const QStringView path :
                 QStringView(item.text).tokenize(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (content.fileNames.size() < fileNamesShown) {
                    content.fileNames.append(lastComponent(path.toString()));
                }
                ++paths;
            }
            // The kept text holds the first paths only; the count tells them all.
            const qsizetype more =
                (item.detail.kind() == ItemDetail::Kind::fileCount ? item.detail.count() : paths) -
                content.fileNames.size();
            if (more > 0) {
                content.moreFiles =
                    QStringLiteral("y ") + QString::number(more) + QStringLiteral(" más");
            }
            content.lineLimit = 1;
            break;
        }
        case ItemKind::appContent:
            iconWithText(appContentText(item), QString(), false);
            break;
        case ItemKind::calendarEvent:
        case ItemKind::audio:
        case ItemKind::video:
        case ItemKind::other:
            iconWithText(snippet, kindTitle, false);
            break;
        }
    }

    if (state.alwaysShowInfo || state.hovering) {
        content.infoBadge = HistoryFormat::info(item);
    }

    content.sourceIcon = model.sourceIcon(item.id);
    content.sourceIconKey = HistoryPanelModel::sourceIconKey(item.id);
    content.time = HistoryFormat::lastUsed(item.lastUsedAt, now, zone);
    content.isFavorite = item.isFavorite;
    content.showsStar = item.isFavorite || state.hovering;
    content.starHelp = item.isFavorite ? QStringLiteral("Quitar de Favoritos")
                                       : QStringLiteral("Añadir a Favoritos");
    if (state.shortcut) {
        content.shortcutBadge = HotKeyCombo::notation(HotKeyCombo::Modifiers::command,
                                                      QString::number(*state.shortcut));
    }

    content.height = tileHeight(state.size);
    content.isSelected = state.isSelected;
    content.borderWidth = state.isFocused ? 2.5 : state.isSelected ? 1.5 : 0.5;
    return content;
}

QString HistoryTileContent::accessibilityDescription(const ClipboardItem& item, Date now,
                                                     const QTimeZone& zone) {
    QStringList parts;
    if (item.isPrivate) {
        parts << QStringLiteral("Privado") << QStringLiteral("contenido oculto");
    } else {
        parts << (item.kind == ItemKind::appContent ? appContentText(item)
                                                    : ClipboardPresentation::title(item.kind));
        const QString source = item.linkTitle ? *item.linkTitle : item.text;
        const QStringList lines =
            cut(source, spokenCharacters)
                .split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
        const QString snippet = lines.join(QLatin1Char(' '));
        if (!snippet.isEmpty()) {
            parts << snippet;
        }
        if (const std::optional<QString> info = HistoryFormat::info(item)) {
            parts << *info;
        }
    }
    if (item.sourceName) {
        parts << *item.sourceName;
    }
    parts << HistoryFormat::lastUsed(item.lastUsedAt, now, zone);
    if (item.isFavorite) {
        parts << QStringLiteral("Favorito");
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace vellomira
