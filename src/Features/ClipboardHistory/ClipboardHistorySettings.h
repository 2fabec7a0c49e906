#pragma once

#include "Features/ClipboardHistory/HistoryLimit.h"
#include "Features/ClipboardHistory/HotKeyCombo.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace vellomira {

// The clipboard utility's eleven settings, kept in the preferences as one text per key. Every
// key is read on its own: a missing or unreadable text gives that setting's default and
// leaves the others alone.
struct ClipboardHistorySettings {
    enum class ChooseAction { paste, copy };
    enum class TileSize { small, medium, large };

    static constexpr std::array<ChooseAction, 2> allChooseActions{ChooseAction::paste,
                                                                  ChooseAction::copy};
    static constexpr std::array<TileSize, 3> allTileSizes{TileSize::small, TileSize::medium,
                                                          TileSize::large};
    // The offered values of `resetAfterMinutes` in display order; none means never.
    static constexpr std::array<std::optional<qint64>, 6> resetChoices{std::nullopt, 0, 1, 5,
                                                                       15,           60};

    HistoryLimit limit = HistoryLimit::default_;
    ChooseAction chooseAction = ChooseAction::paste;
    bool promoteOnUse = true;
    bool ignorePrivate = true;
    bool playSound = false;
    TileSize tileSize = TileSize::medium;
    bool alwaysShowInfo = false;
    bool keepOnTop = false;
    bool fetchLinkTitles = false;
    std::optional<qint64> resetAfterMinutes = 5;
    std::optional<HotKeyCombo> hotKey = HotKeyCombo::default_;

    // "limit", "chooseAction", "promoteOnUse", "ignorePrivate", "playSound", "tileSize",
    // "alwaysShowInfo", "keepOnTop", "fetchLinkTitles", "resetAfter", "hotKey".
    static const QStringList& keys();

    static ClipboardHistorySettings fromValues(const QMap<QString, QString>& values);
    // All eleven keys, always.
    QMap<QString, QString> values() const;

    friend bool operator==(const ClipboardHistorySettings&,
                           const ClipboardHistorySettings&) = default;
};

QString rawValue(ClipboardHistorySettings::ChooseAction action);
std::optional<ClipboardHistorySettings::ChooseAction> chooseActionFromRawValue(const QString& text);
QString rawValue(ClipboardHistorySettings::TileSize size);
std::optional<ClipboardHistorySettings::TileSize> tileSizeFromRawValue(const QString& text);

} // namespace vellomira
