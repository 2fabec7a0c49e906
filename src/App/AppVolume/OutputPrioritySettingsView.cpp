#include "App/AppVolume/OutputPrioritySettingsView.h"

#include "App/AppVolume/MixerSettingsWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellomira {

namespace {

QToolButton* arrow(Qt::ArrowType type, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(type);
    button->setAutoRaise(true);
    return button;
}

} // namespace

OutputPriorityRow::OutputPriorityRow(OutputPrioritySettingsModel& model, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    name_ = MixerSettingsWidgets::callout(QString(), this);
    name_->setObjectName(QStringLiteral("name"));
    layout->addWidget(name_);
    disconnected_ =
        MixerSettingsWidgets::caption(OutputPrioritySettingsModel::disconnectedText, this);
    disconnected_->setObjectName(QStringLiteral("disconnected"));
    layout->addWidget(disconnected_);
    layout->addStretch(1);
    up_ = arrow(Qt::UpArrow, QStringLiteral("up"), this);
    down_ = arrow(Qt::DownArrow, QStringLiteral("down"), this);
    layout->addWidget(up_);
    layout->addWidget(down_);
    // The row's device is read when pressed: the row outlives moves, not a change of device.
    connect(up_, &QToolButton::clicked, this, [this, &model] { model.moveUp(uid_); });
    connect(down_, &QToolButton::clicked, this, [this, &model] { model.moveDown(uid_); });
}

void OutputPriorityRow::setRow(const OutputPrioritySettingsModel::Row& row) {
    uid_ = row.uid;
    name_->setText(row.name);
    name_->setForegroundRole(row.isConnected ? QPalette::WindowText : QPalette::PlaceholderText);
    disconnected_->setHidden(row.isConnected);
    up_->setEnabled(row.canMoveUp);
    up_->setAccessibleName(row.upLabel);
    up_->setToolTip(row.upLabel);
    down_->setEnabled(row.canMoveDown);
    down_->setAccessibleName(row.downLabel);
    down_->setToolTip(row.downLabel);
}

OutputPriorityView::OutputPriorityView(AppVolumeFeature& feature, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<OutputPrioritySettingsModel>(feature)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(MixerSettingsWidgets::heading(OutputPrioritySettingsModel::heading, this));
    column->addWidget(MixerSettingsWidgets::helpText(OutputPrioritySettingsModel::help, this));
    rowsLayout_ = new QVBoxLayout();
    rowsLayout_->setSpacing(4);
    column->addLayout(rowsLayout_);
    connect(model_.get(), &OutputPrioritySettingsModel::rowsChanged, this,
            &OutputPriorityView::showRows);
    showRows();
}

OutputPriorityView::~OutputPriorityView() = default;

void OutputPriorityView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        model_->appear();
    }
}

void OutputPriorityView::showRows() {
    rows_.reconcile(
        *rowsLayout_, model_->rows(),
        [](const OutputPrioritySettingsModel::Row& row) { return row.uid; },
        [this] { return new OutputPriorityRow(*model_, this); },
        [](OutputPriorityRow& widget, const OutputPrioritySettingsModel::Row& row) {
            widget.setRow(row);
        });
    // Tab follows the rows as they are shown now, not as they were made.
    QWidget* previous = nullptr;
    for (OutputPriorityRow* row : rows_.widgets()) {
        for (QWidget* button :
             {static_cast<QWidget*>(row->upButton()), static_cast<QWidget*>(row->downButton())}) {
            if (previous != nullptr) {
                setTabOrder(previous, button);
            }
            previous = button;
        }
    }
}

} // namespace vellomira
