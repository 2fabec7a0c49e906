#pragma once

#include "App/AppVolume/AppVolumeKeysSettingsModel.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QWidget>
#include <map>
#include <memory>

class QComboBox;
class QLabel;
class QSlider;

namespace vellomira {

class AppVolumeFeature;
class HotKeyRecorder;
class HotKeys;

// The mixer's first settings view: a warning when the panel's hot key does not work, the alert
// volume, the panel density, the volume step and a recorder for each volume hot key. Made once;
// each change the feature publishes updates only the controls it concerns, so a drag, an open
// menu, the keyboard focus or a recording survive it.
class AppVolumeKeysView final : public QWidget {
    Q_OBJECT

public:
    // `hotKeys` may be null where there are no global hot keys to suspend while recording;
    // `ownHotKeys`, the program's register of its hot keys, where the mixer's are the only ones.
    AppVolumeKeysView(AppVolumeFeature& feature, HotKeys* hotKeys, const OwnHotKeys* ownHotKeys,
                      PanelIcons icons, QWidget* parent = nullptr);
    ~AppVolumeKeysView() override;

    AppVolumeKeysSettingsModel& model() { return *model_; }
    QWidget* warning() const { return warning_; }
    QLabel* warningText() const { return warningText_; }
    QWidget* alertBlock() const { return alertBlock_; }
    // In whole percents, so that what assistive technology reads of it is the percent.
    QSlider* alertSlider() const { return alertSlider_; }
    QLabel* alertValue() const { return alertValue_; }
    QComboBox* densityPicker() const { return density_; }
    QComboBox* stepPicker() const { return step_; }
    HotKeyRecorder* recorder(AppVolumeHotKeyAction action) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showWarning();
    void showAlert();
    void showDensity();
    void showStep();
    void showHotKeys();
    void alertSliderMoved(int percent);

    std::unique_ptr<AppVolumeKeysSettingsModel> model_;
    PanelIcons icons_;
    QWidget* warning_ = nullptr;
    QLabel* warningText_ = nullptr;
    QWidget* alertBlock_ = nullptr;
    QSlider* alertSlider_ = nullptr;
    QLabel* alertValue_ = nullptr;
    QComboBox* density_ = nullptr;
    QComboBox* step_ = nullptr;
    std::map<AppVolumeHotKeyAction, HotKeyRecorder*> recorders_;
};

} // namespace vellomira
