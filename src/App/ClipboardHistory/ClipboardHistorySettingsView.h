#pragma once

#include "App/ClipboardHistory/ClipboardSettingsModel.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QToolButton>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace vellomira {

class ClipboardPanelFeature;
class HotKeyRecorder;
class HotKeys;
class OwnHotKeys;

// The clipboard utility's settings block, placed in its row of the main window: the try-it box,
// the hot-key recorder, what choosing does, the Accessibility notice, more options folded away,
// and emptying the history after a confirmation. It keeps no settings of its own.
class ClipboardHistorySettingsView final : public QWidget {
    Q_OBJECT

public:
    ClipboardHistorySettingsView(ClipboardPanelFeature& feature, bool isRunning,
                                 bool accessibilityGranted,
                                 std::function<void()> onGrantAccessibility,
                                 std::function<void()> onOpenHistory, HotKeys* hotKeys,
                                 const OwnHotKeys* ownHotKeys, PanelIcons icons,
                                 QWidget* parent = nullptr);
    ~ClipboardHistorySettingsView() override;

    ClipboardSettingsModel& model() { return *model_; }
    HotKeyRecorder* recorder() const { return recorder_; }
    QWidget* tryItBox() const { return tryIt_; }
    QLabel* tryItText() const { return tryItText_; }
    QWidget* accessibilityNotice() const { return notice_; }
    QComboBox* chooseActionPicker() const { return chooseAction_; }
    QComboBox* limitPicker() const { return limit_; }
    QComboBox* resetPicker() const { return reset_; }
    QCheckBox* storePrivateToggle() const { return storePrivate_; }
    QCheckBox* promoteToggle() const { return promote_; }
    QCheckBox* soundToggle() const { return sound_; }
    QCheckBox* linkTitlesToggle() const { return linkTitles_; }
    QToolButton* moreButton() const { return more_; }
    QWidget* moreOptions() const { return moreOptions_; }
    QPushButton* clearButton() const { return clear_; }
    QWidget* clearFailure() const { return failure_; }
    // The confirmation while it shows.
    QMessageBox* confirmation() const { return confirmation_; }

private:
    void refresh();
    void confirm();

    std::unique_ptr<ClipboardSettingsModel> model_;
    PanelIcons icons_;
    QWidget* tryIt_ = nullptr;
    QLabel* tryItText_ = nullptr;
    HotKeyRecorder* recorder_ = nullptr;
    QComboBox* chooseAction_ = nullptr;
    QWidget* notice_ = nullptr;
    QToolButton* more_ = nullptr;
    QWidget* moreOptions_ = nullptr;
    QComboBox* limit_ = nullptr;
    QComboBox* reset_ = nullptr;
    QCheckBox* storePrivate_ = nullptr;
    QCheckBox* promote_ = nullptr;
    QCheckBox* sound_ = nullptr;
    QCheckBox* linkTitles_ = nullptr;
    QPushButton* clear_ = nullptr;
    QWidget* failure_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
};

} // namespace vellomira
