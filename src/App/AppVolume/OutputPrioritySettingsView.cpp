#include "App/AppVolume/OutputPrioritySettingsView.h"

#include "App/AppVolume/MixerSettingsWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellomira {

namespace {

using Model = OutputPrioritySettingsModel;

QToolButton* arrow(Qt::ArrowType type, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(type);
    button->setAutoRaise(true);
    return button;
}

} // namespace

OutputPriorityRow::OutputPriorityRow(Model& model, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    name_ = MixerSettingsWidgets::callout(QString(), this);
    name_->setObjectName(QStringLiteral("name"));
    layout->addWidget(name_);
    disconnected_ = MixerSettingsWidgets::caption(Model::disconnectedText, this);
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

void OutputPriorityRow::setRow(const Model::Row& row) {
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
    : QWidget(parent), model_(std::make_unique<Model>(feature)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(MixerSettingsWidgets::heading(Model::heading, this));
    column->addWidget(MixerSettingsWidgets::helpText(Model::help, this));
    rowsLayout_ = new QVBoxLayout();
    rowsLayout_->setSpacing(4);
    column->addLayout(rowsLayout_);
    connect(model_.get(), &Model::rowsChanged, this, &OutputPriorityView::showRows);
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
    const std::vector<Model::Row> rows = model_->rows();
    std::map<QString, OutputPriorityRow*> left = std::move(byUID_);
    byUID_.clear();
    std::vector<OutputPriorityRow*> order;
    order.reserve(rows.size());
    for (const Model::Row& row : rows) {
        OutputPriorityRow* widget = nullptr;
        if (const auto found = left.find(row.uid); found != left.end()) {
            widget = found->second;
            left.erase(found);
        } else {
            widget = new OutputPriorityRow(*model_, this);
        }
        widget->setRow(row);
        byUID_.emplace(row.uid, widget);
        order.push_back(widget);
    }
    for (const auto& [uid, widget] : left) {
        rowsLayout_->removeWidget(widget);
        widget->hide();
        // It may hold the button whose click led here.
        widget->deleteLater();
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int position = static_cast<int>(i);
        if (rowsLayout_->indexOf(order[i]) != position) {
            rowsLayout_->removeWidget(order[i]);
            rowsLayout_->insertWidget(position, order[i]);
        }
    }
    // Tab follows the rows as they are shown now, not as they were made.
    QWidget* previous = nullptr;
    for (OutputPriorityRow* row : order) {
        for (QWidget* button :
             {static_cast<QWidget*>(row->upButton()), static_cast<QWidget*>(row->downButton())}) {
            if (previous != nullptr) {
                setTabOrder(previous, button);
            }
            previous = button;
        }
    }
    order_ = std::move(order);
}

} // namespace vellomira
