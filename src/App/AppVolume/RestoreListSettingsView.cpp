#include "App/AppVolume/RestoreListSettingsView.h"

#include "App/AppVolume/MixerSettingsWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomira {

RestoreListRow::RestoreListRow(RestoreListSettingsModel& model, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    name_ = MixerSettingsWidgets::callout(QString(), this);
    name_->setObjectName(QStringLiteral("name"));
    layout->addWidget(name_);
    layout->addStretch(1);
    button_ = new QPushButton(RestoreListSettingsModel::buttonTitle, this);
    button_->setAutoDefault(false);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this, &model] { model.restore(key_); });
}

void RestoreListRow::setRow(const RestoreListSettingsModel::Row& row) {
    key_ = row.key;
    name_->setText(row.name);
    button_->setAccessibleName(row.buttonLabel);
}

RestoreListSettingsView::RestoreListSettingsView(AppVolumeFeature& feature,
                                                 RestoreListSettingsModel::List list,
                                                 QWidget* parent)
    : QWidget(parent), model_(std::make_unique<RestoreListSettingsModel>(feature, list)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    heading_ = MixerSettingsWidgets::heading(model_->heading(), this);
    column->addWidget(heading_);
    rowsLayout_ = new QVBoxLayout();
    rowsLayout_->setSpacing(4);
    column->addLayout(rowsLayout_);
    connect(model_.get(), &RestoreListSettingsModel::rowsChanged, this,
            &RestoreListSettingsView::showRows);
    showRows();
}

RestoreListSettingsView::~RestoreListSettingsView() = default;

void RestoreListSettingsView::showRows() {
    rows_.reconcile(
        *rowsLayout_, model_->rows(),
        [](const RestoreListSettingsModel::Row& row) { return row.key; },
        [this] { return new RestoreListRow(*model_, this); },
        [](RestoreListRow& widget, const RestoreListSettingsModel::Row& row) {
            widget.setRow(row);
        });
    // Hidden, the view leaves no room and no spacing in the stack it stands in.
    if (isHidden() == model_->isShown()) {
        setHidden(!model_->isShown());
    }
}

} // namespace vellomira
