#include "App/AppVolume/RestoreListSettingsView.h"

#include "App/AppVolume/MixerSettingsWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomira {

using Model = RestoreListSettingsModel;

RestoreListRow::RestoreListRow(Model& model, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    name_ = MixerSettingsWidgets::callout(QString(), this);
    name_->setObjectName(QStringLiteral("name"));
    layout->addWidget(name_);
    layout->addStretch(1);
    button_ = new QPushButton(Model::buttonTitle, this);
    button_->setAutoDefault(false);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this, &model] { model.restore(key_); });
}

void RestoreListRow::setRow(const Model::Row& row) {
    key_ = row.key;
    name_->setText(row.name);
    button_->setAccessibleName(row.buttonLabel);
}

RestoreListSettingsView::RestoreListSettingsView(AppVolumeFeature& feature, Model::List list,
                                                 QWidget* parent)
    : QWidget(parent), model_(std::make_unique<Model>(feature, list)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    heading_ = MixerSettingsWidgets::heading(model_->heading(), this);
    column->addWidget(heading_);
    rowsLayout_ = new QVBoxLayout();
    rowsLayout_->setSpacing(4);
    column->addLayout(rowsLayout_);
    connect(model_.get(), &Model::rowsChanged, this, &RestoreListSettingsView::showRows);
    showRows();
}

RestoreListSettingsView::~RestoreListSettingsView() = default;

void RestoreListSettingsView::showRows() {
    const std::vector<Model::Row> rows = model_->rows();
    std::map<QString, RestoreListRow*> left = std::move(byKey_);
    byKey_.clear();
    std::vector<RestoreListRow*> order;
    order.reserve(rows.size());
    for (const Model::Row& row : rows) {
        RestoreListRow* widget = nullptr;
        if (const auto found = left.find(row.key); found != left.end()) {
            widget = found->second;
            left.erase(found);
        } else {
            widget = new RestoreListRow(*model_, this);
        }
        widget->setRow(row);
        byKey_.emplace(row.key, widget);
        order.push_back(widget);
    }
    for (const auto& [key, widget] : left) {
        rowsLayout_->removeWidget(widget);
        widget->hide();
        // It holds the button whose click led here.
        widget->deleteLater();
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int position = static_cast<int>(i);
        if (rowsLayout_->indexOf(order[i]) != position) {
            rowsLayout_->removeWidget(order[i]);
            rowsLayout_->insertWidget(position, order[i]);
        }
    }
    order_ = std::move(order);
    // Hidden, the view leaves no room and no spacing in the stack it stands in.
    if (isHidden() == model_->isShown()) {
        setHidden(!model_->isShown());
    }
}

} // namespace vellomira
