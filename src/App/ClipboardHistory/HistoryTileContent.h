#pragma once

#include "App/ClipboardHistory/TileState.h"
#include "Features/ClipboardHistory/ClipboardItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace vellomira {

class HistoryPanelModel;

// Everything one tile of the history grid shows, decided from its entry and state: which
// preview, its texts already cut, line limits, pictures, badges, the footer and the frame. The
// tile painter only lays it out.
struct HistoryTileContent {
    enum class Preview {
        // A private entry's bullets and its lock label.
        privateHidden,
        // A private entry's text, shown while ⌥ is held over it.
        privateRevealed,
        text,
        // The kind's symbol above a short text.
        iconWithText,
        link,
        color,
        // A picture filling the area.
        image,
        files,
    };

    // The numbers of each tile size, in points and lines.
    static int tileHeight(ClipboardHistorySettings::TileSize size);
    static int textLineLimit(ClipboardHistorySettings::TileSize size);
    static int iconTextLineLimit(ClipboardHistorySettings::TileSize size);

    static HistoryTileContent make(const ClipboardItem& item, const TileState& state,
                                   HistoryPanelModel& model, Date now,
                                   const QTimeZone& zone = QTimeZone::systemTimeZone());

    // What assistive technologies read for the entry.
    static QString accessibilityDescription(const ClipboardItem& item, Date now,
                                            const QTimeZone& zone = QTimeZone::systemTimeZone());

    Preview preview = Preview::text;
    // The main text: of a text preview, under an icon, a revealed private text, a link's
    // address (or its whole text without title), a colour's text.
    QString text;
    bool monospaced = false;
    int lineLimit = 1;
    // The symbol of an icon preview, a link without icon, or files without icon.
    QString symbol;
    // A link's fetched title.
    std::optional<QString> linkTitle;
    std::optional<ColorValue> swatch;
    // A thumbnail (image, link) or file icon, PNG or icon file bytes, with its cache key.
    std::optional<QByteArray> picture;
    QString pictureKey;
    // The names of the first files, and "y 2 más" when there are more.
    QStringList fileNames;
    std::optional<QString> moreFiles;
    // Under the bullets of a hidden private entry.
    QString privateLabel;
    std::optional<QString> infoBadge;

    // Footer.
    std::optional<QByteArray> sourceIcon;
    QString sourceIconKey;
    QString time;
    bool showsStar = false;
    bool isFavorite = false;
    QString starHelp;
    std::optional<QString> shortcutBadge;

    // Frame.
    int height = 140;
    bool isSelected = false;
    double borderWidth = 0.5;
};

} // namespace vellomira
