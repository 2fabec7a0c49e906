#pragma once

#include "App/ClipboardHistory/HotKeyRecorderModel.h"
#include "App/ClipboardHistory/PanelIcons.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vellomira {

// The control that shows one global hot key and records a new one. While it records, every key
// the program receives, in any of its windows, goes to it and to nothing else.
class HotKeyRecorder final : public QWidget {
    Q_OBJECT

public:
    HotKeyRecorder(const QString& title, const QString& fallback, HotKeyRecorderModel::Setter set,
                   HotKeys* hotKeys, PanelIcons icons, QWidget* parent = nullptr);
    ~HotKeyRecorder() override;

    HotKeyRecorderModel& model() { return model_; }
    QPushButton* button() const { return button_; }
    // The line under the row, null while there is none.
    QLabel* messageLabel() const;

    // What the owner shows of its hot key now.
    void setLabel(const std::optional<QString>& label) { model_.setLabel(label); }
    void setStatus(const HotKeyStatus& status) { model_.setStatus(status); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    HotKeyRecorderModel model_;
    PanelIcons icons_;
    QPushButton* button_ = nullptr;
    QWidget* messageRow_ = nullptr;
    QLabel* messageIcon_ = nullptr;
    QLabel* message_ = nullptr;
    bool capturing_ = false;
};

} // namespace vellomira
