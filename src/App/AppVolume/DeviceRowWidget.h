#pragma once

#include "App/AppVolume/DeviceRow.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace vellomira {

class ElidedLabel;
class VolumeSlider;

// One output or input device of the mixer panel, with its inspector. Each update changes only
// the widgets whose data changed, so a drag on its slider or its open rate menu survives the
// mixer's device reads.
class DeviceRowWidget final : public QWidget {
    Q_OBJECT

public:
    explicit DeviceRowWidget(PanelIcons icons, QWidget* parent = nullptr);

    void update(const DeviceRow& row, DeviceRowActions actions);
    const DeviceRow& row() const { return row_; }

    QToolButton* selectButton() const { return select_; }
    QLabel* checkMark() const { return check_; }
    ElidedLabel* nameLabel() const { return name_; }
    QToolButton* inspectorButton() const { return inspector_; }
    QWidget* volumeLine() const { return volumeLine_; }
    QLabel* noVolumeNote() const { return noVolume_; }
    QToolButton* muteButton() const { return mute_; }
    VolumeSlider* slider() const { return slider_; }
    QWidget* inspectorBox() const { return inspectorBox_; }
    QLabel* connectionLabel() const { return connection_; }
    ElidedLabel* rateLabel() const { return rateTitle_; }
    QComboBox* rateBox() const { return rate_; }
    QPushButton* copyButton() const { return copy_; }
    QLabel* exclusiveWarning() const { return exclusive_; }
    // Its controls in the order Tab reaches them.
    QList<QWidget*> focusOrder() const;
    QMenu* makeContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateRates();

    PanelIcons icons_;
    DeviceRow row_;
    DeviceRowActions actions_;
    bool shown_ = false;

    QToolButton* select_ = nullptr;
    QLabel* check_ = nullptr;
    ElidedLabel* name_ = nullptr;
    QToolButton* inspector_ = nullptr;
    QWidget* volumeLine_ = nullptr;
    QLabel* noVolume_ = nullptr;
    QToolButton* mute_ = nullptr;
    VolumeSlider* slider_ = nullptr;
    QWidget* inspectorBox_ = nullptr;
    QLabel* connection_ = nullptr;
    ElidedLabel* rateTitle_ = nullptr;
    QComboBox* rate_ = nullptr;
    QPushButton* copy_ = nullptr;
    QLabel* exclusive_ = nullptr;
};

} // namespace vellomira
