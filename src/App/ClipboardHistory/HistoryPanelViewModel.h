#pragma once

#include "Features/ClipboardHistory/ClipboardHistorySettings.h"

#include <QList>
#include <QString>
#include <optional>

namespace vellomira {

class ClipboardPanelFeature;
class HistoryPanelModel;

// The frame of the history panel as data: the toolbar's texts, the view options, the empty
// state and the rows of the status area, decided from the panel model and the feature, and the
// actions its controls call. The widgets only lay them out.
class HistoryPanelViewModel {
public:
    struct EmptyState {
        QString symbol;
        QString title;
        QString message;

        friend bool operator==(const EmptyState&, const EmptyState&) = default;
    };

    struct StatusRow {
        enum class Kind { paused, message, hotKey, keychain };

        Kind kind = Kind::paused;
        QString text;
        QString symbol;
        // The trailing button, when the row has one.
        std::optional<QString> button;

        friend bool operator==(const StatusRow&, const StatusRow&) = default;
    };

    struct TileSizeChoice {
        ClipboardHistorySettings::TileSize size;
        QString title;
    };

    static const QString searchPlaceholder;
    static const QString keepOnTopTitle;
    static const QString keepOnTopHelp;
    static const QString viewOptionsTitle;
    static const QString tileSizeTitle;
    static const QString alwaysShowInfoTitle;
    static const QList<TileSizeChoice>& tileSizeChoices();

    HistoryPanelViewModel(HistoryPanelModel& model, ClipboardPanelFeature& feature)
        : model_(model), feature_(feature) {}

    // Toolbar.
    QString sidebarButtonLabel() const;
    QString sidebarButtonHelp() const;
    QString keepOnTopSymbol() const;
    bool keepOnTop() const;
    void toggleSidebar();
    void toggleKeepOnTop();

    // View options.
    ClipboardHistorySettings::TileSize tileSize() const;
    void setTileSize(ClipboardHistorySettings::TileSize size);
    bool alwaysShowInfo() const;
    void setAlwaysShowInfo(bool on);
    void setKeepOnTop(bool on);

    // What shows in place of the grid when no entry is visible.
    EmptyState emptyState() const;

    // The status area: absent when it has no rows.
    QList<StatusRow> statusRows() const;
    QString hotKeyProblemText() const;
    // The rows' buttons.
    void resume();
    void grantAccessibility();
    void openSettings();

private:
    HistoryPanelModel& model_;
    ClipboardPanelFeature& feature_;
};

} // namespace vellomira
