#pragma once

#include "App/AppVolume/VolumeRow.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QScrollArea;

namespace vellomira {

class VolumeRowWidget;

// The application rows of the mixer panel, inside its scroll area. Only the rows in view, those
// within a view's height of it, and those that must keep their widget wherever they stand (the
// keyboard's selection, an open equaliser, a call application, a row in use) have a widget;
// every other row stands as the height of a plain row. A panel that lists hundreds of
// applications so makes, lays out and keeps a few screenfuls of rows, not hundreds. Rows keep
// their widget by id while they have one, and a row's update changes only what changed.
class VolumeRowList final : public QWidget {
    Q_OBJECT

public:
    struct Source {
        // The data and actions of one row: asked only for the rows that have a widget.
        std::function<VolumeRow(const AppAudioRow&)> row;
        std::function<VolumeRowActions(const AppAudioRow&)> actions;
        // The row keeps its widget wherever it stands.
        std::function<bool(const AppAudioRow&)> keepsWidget;
        std::function<AppVolumeDensity()> density;
    };

    VolumeRowList(QScrollArea& scroll, PanelIcons icons, Source source, QWidget* parent);

    // Every row, in order; the rows with a widget are brought up to date.
    void setRows(std::vector<AppAudioRow> rows);

    // In the rows' order.
    const std::vector<VolumeRowWidget*>& widgets() const { return ordered_; }
    VolumeRowWidget* widget(const QString& id) const { return widgets_.value(id); }
    int widgetsMade() const { return made_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Rows came into view and were given widgets: the keyboard's order takes them in.
    void rowWidgetsAdded();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the rows in view their widgets and every widget its place; `updateAll` also brings
    // the widgets kept up to date with the rows' data.
    void place(bool updateAll);
    int rowWidth() const;
    int heightOf(VolumeRowWidget& widget) const;
    // What a row without a widget counts for: a plain row at the panel's density.
    int plainHeight();
    // Something of it is being used: a drag, the keyboard focus, an open menu.
    static bool isInUse(VolumeRowWidget& widget);

    QScrollArea& scroll_;
    PanelIcons icons_;
    Source source_;
    std::vector<AppAudioRow> rows_;
    QHash<QString, VolumeRowWidget*> widgets_;
    std::vector<VolumeRowWidget*> ordered_;
    // Never shown: a plain row, measured.
    VolumeRowWidget* plainRow_ = nullptr;
    std::optional<std::pair<AppVolumeDensity, int>> plainHeight_;
    int height_ = 0;
    int made_ = 0;
    bool placing_ = false;
};

} // namespace vellomira
