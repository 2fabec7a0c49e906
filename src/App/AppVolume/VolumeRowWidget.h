#pragma once

#include "App/AppVolume/VolumeRow.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

namespace vellomira {

class ElidedLabel;
class EqualizerWidget;
class VolumeSlider;

// One application row of the mixer panel. It shows a VolumeRow and sends what the user does
// through its actions; each update changes only the widgets whose data changed, so a drag, an
// open menu or the focus in its equaliser survive the mixer's changes.
class VolumeRowWidget final : public QWidget {
    Q_OBJECT

public:
    explicit VolumeRowWidget(PanelIcons icons, QWidget* parent = nullptr);

    void update(const VolumeRow& row, VolumeRowActions actions);
    const VolumeRow& row() const { return row_; }

    QLabel* iconLabel() const { return icon_; }
    ElidedLabel* nameLabel() const { return name_; }
    // The "Llamada" tag: the phone symbol and the word.
    QWidget* callTag() const { return callTag_; }
    QLabel* callTagText() const { return callTagText_; }
    QLabel* levelLabel() const { return level_; }
    QToolButton* muteButton() const { return mute_; }
    VolumeSlider* slider() const { return slider_; }
    QToolButton* outputButton() const { return output_; }
    QMenu* outputMenu() const { return outputMenu_; }
    QToolButton* equalizerButton() const { return equalizerButton_; }
    QComboBox* boostBox() const { return boost_; }
    EqualizerWidget* equalizer() const { return equalizer_; }
    QLabel* echoWarning() const { return echo_; }
    // Its controls in the order Tab reaches them: as they stand, the equaliser's inside.
    QList<QWidget*> focusOrder() const;
    // The context menu's entries; empty when the application cannot be ignored.
    QMenu* makeContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void syncOutputMenu();
    void updateIcon(const QByteArray& bytes, bool first);

    PanelIcons icons_;
    VolumeRow row_;
    VolumeRowActions actions_;
    bool shown_ = false;

    QLabel* icon_ = nullptr;
    ElidedLabel* name_ = nullptr;
    QWidget* callTag_ = nullptr;
    QLabel* callTagText_ = nullptr;
    QLabel* level_ = nullptr;
    QToolButton* mute_ = nullptr;
    VolumeSlider* slider_ = nullptr;
    QToolButton* output_ = nullptr;
    QMenu* outputMenu_ = nullptr;
    QToolButton* equalizerButton_ = nullptr;
    QComboBox* boost_ = nullptr;
    EqualizerWidget* equalizer_ = nullptr;
    QLabel* echo_ = nullptr;
};

} // namespace vellomira
