#pragma once

#include "App/AppVolume/EqualizerEditor.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace vellomira {

class VolumeSlider;

// The ten-band equaliser editor under an application row: the preset menu, "Restablecer", the
// preset-name editor and one vertical slider per band. It keeps only the name editor's state;
// gains and presets come in through update() and every change leaves through its actions.
class EqualizerWidget final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QList<int>& bands)> onBands;
        std::function<void(int index, int gain)> onBand;
        std::function<void(const QString& name, const QList<int>& bands)> onSave;
        std::function<bool(const QString& name, const QString& newName)> onRename;
        std::function<void(const QString& name)> onDelete;
    };

    explicit EqualizerWidget(QWidget* parent = nullptr);

    void update(const QString& appName, const QList<int>& bands,
                const UserEqualizerPresets& presets, Actions actions);

    const EqualizerEditor& editor() const { return editor_; }
    QToolButton* presetButton() const { return presetButton_; }
    QMenu* presetMenu() const { return presetMenu_; }
    QPushButton* resetButton() const { return reset_; }
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* promptLabel() const { return prompt_; }
    VolumeSlider* bandSlider(int index) const { return sliders_[std::size_t(index)]; }
    QLabel* gainLabel(int index) const { return gains_[std::size_t(index)]; }

    // Its controls in the order Tab reaches them.
    QList<QWidget*> focusOrder() const;
    // The menu's entries, as its aboutToShow makes them.
    void buildPresetMenu();
    void beginSaving();
    void beginRenaming(const QString& name);
    void commit();
    void finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showEditor();

    QString appName_;
    QList<int> bands_;
    UserEqualizerPresets presets_;
    Actions actions_;
    EqualizerEditor editor_;

    QToolButton* presetButton_ = nullptr;
    QMenu* presetMenu_ = nullptr;
    QPushButton* reset_ = nullptr;
    QWidget* editorBox_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* prompt_ = nullptr;
    std::array<VolumeSlider*, 10> sliders_{};
    std::array<QLabel*, 10> gains_{};
};

} // namespace vellomira
