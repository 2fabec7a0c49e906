#pragma once

#include "App/KeyedWidgets.h"

#include "App/AppVolume/OutputPrioritySettingsModel.h"

#include <QWidget>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vellomira {

class AppVolumeFeature;

// One device of the output priority: its name, "Desconectada" while it is away, and the arrows
// that move it. Keeps its widgets for as long as the device is listed.
class OutputPriorityRow final : public QWidget {
    Q_OBJECT

public:
    explicit OutputPriorityRow(OutputPrioritySettingsModel& model, QWidget* parent = nullptr);

    void setRow(const OutputPrioritySettingsModel::Row& row);

    const QString& uid() const { return uid_; }
    QLabel* name() const { return name_; }
    QLabel* disconnected() const { return disconnected_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

private:
    QString uid_;
    QLabel* name_ = nullptr;
    QLabel* disconnected_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

// The mixer's second settings view: the output devices in the user's order of preference, each
// with arrows that move it one place. Made once; a new order moves the rows it already has
// rather than making new ones, so the arrow a keyboard user pressed keeps the focus.
class OutputPriorityView final : public QWidget {
    Q_OBJECT

public:
    explicit OutputPriorityView(AppVolumeFeature& feature, QWidget* parent = nullptr);
    ~OutputPriorityView() override;

    OutputPrioritySettingsModel& model() { return *model_; }
    // The rows in the order shown.
    const std::vector<OutputPriorityRow*>& rows() const { return rows_.widgets(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showRows();

    std::unique_ptr<OutputPrioritySettingsModel> model_;
    QVBoxLayout* rowsLayout_ = nullptr;
    KeyedWidgets<OutputPriorityRow> rows_;
};

} // namespace vellomira
