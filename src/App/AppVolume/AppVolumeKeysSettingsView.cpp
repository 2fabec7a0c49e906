#include "App/AppVolume/AppVolumeKeysSettingsView.h"

#include "App/AppVolume/MixerAccessible.h"
#include "App/AppVolume/MixerSettingsWidgets.h"
#include "App/ClipboardHistory/HotKeyRecorder.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace vellomira {

namespace {

// A menu picker with its title beside it and its help text below.
template <typename Value>
QWidget* picker(const QString& title,
                const QList<AppVolumeKeysSettingsModel::Choice<Value>>& choices,
                const QString& help, QComboBox*& box, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(title, block);
    row->addWidget(label);
    row->addStretch(1);
    box = new QComboBox(block);
    for (const auto& choice : choices) {
        box->addItem(choice.title);
    }
    box->setAccessibleName(title);
    label->setBuddy(box);
    row->addWidget(box);
    column->addLayout(row);
    column->addWidget(MixerSettingsWidgets::helpText(help, block));
    return block;
}

} // namespace

AppVolumeKeysView::AppVolumeKeysView(AppVolumeFeature& feature, HotKeys* hotKeys,
                                     const OwnHotKeys* ownHotKeys, PanelIcons icons,
                                     QWidget* parent)
    : QWidget(parent), model_(std::make_unique<AppVolumeKeysSettingsModel>(feature, ownHotKeys)),
      icons_(std::move(icons)) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(10);

    warning_ = MixerSettingsWidgets::warning(icons_, warningText_, this);
    warning_->setObjectName(QStringLiteral("panel-hot-key-warning"));
    page->addWidget(warning_);

    alertBlock_ = new QWidget(this);
    auto* alert = new QVBoxLayout(alertBlock_);
    alert->setContentsMargins(0, 0, 0, 0);
    alert->setSpacing(4);
    auto* alertRow = new QHBoxLayout();
    alertRow->addWidget(new QLabel(AppVolumeKeysSettingsModel::alertTitle, alertBlock_));
    alertSlider_ = new QSlider(Qt::Horizontal, alertBlock_);
    alertSlider_->setRange(0, 100);
    alertSlider_->setPageStep(10);
    // Read as the text beside it shows it, "75 %", not as the bare number; given before its
    // name, which may already make its interface. Its steps are the percents shown.
    MixerAccessible::setValue(alertSlider_, {QString(), 0.0, 0.0, 100.0});
    alertSlider_->setAccessibleName(AppVolumeKeysSettingsModel::alertTitle);
    alertRow->addWidget(alertSlider_, 1);
    alertValue_ = MixerSettingsWidgets::callout(QString(), alertBlock_);
    alertValue_->setForegroundRole(QPalette::PlaceholderText);
    // The widest value keeps the room, so the slider does not shift as the digits change.
    alertValue_->setMinimumWidth(
        QFontMetrics(alertValue_->font())
            .horizontalAdvance(AppVolumeKeysSettingsModel::percentText(100)));
    alertValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    alertRow->addWidget(alertValue_);
    alert->addLayout(alertRow);
    alert->addWidget(
        MixerSettingsWidgets::helpText(AppVolumeKeysSettingsModel::alertHelp, alertBlock_));
    page->addWidget(alertBlock_);
    connect(alertSlider_, &QSlider::valueChanged, this, &AppVolumeKeysView::alertSliderMoved);
    connect(alertSlider_, &QSlider::sliderReleased, this, [this] { model_->endAlertDrag(); });

    page->addWidget(picker(AppVolumeKeysSettingsModel::densityTitle,
                           AppVolumeKeysSettingsModel::densityChoices(),
                           AppVolumeKeysSettingsModel::densityHelp, density_, this));
    connect(density_, &QComboBox::activated, this,
            [this](int index) { model_->chooseDensity(index); });
    page->addWidget(picker(AppVolumeKeysSettingsModel::stepTitle,
                           AppVolumeKeysSettingsModel::stepChoices(),
                           AppVolumeKeysSettingsModel::stepHelp, step_, this));
    connect(step_, &QComboBox::activated, this, [this](int index) { model_->chooseStep(index); });

    auto* heading = new QVBoxLayout();
    heading->setSpacing(4);
    heading->addWidget(
        MixerSettingsWidgets::heading(AppVolumeKeysSettingsModel::actionsHeading, this));
    heading->addWidget(
        MixerSettingsWidgets::helpText(AppVolumeKeysSettingsModel::actionsHelp, this));
    page->addLayout(heading);

    for (const AppVolumeKeysSettingsModel::Action& entry : AppVolumeKeysSettingsModel::actions()) {
        const AppVolumeHotKeyAction action = entry.action;
        auto* recorder = new HotKeyRecorder(
            entry.title, AppVolumeKeysSettingsModel::recorderFallback,
            [this, action](const std::optional<HotKeyCombo>& combo) {
                return model_->setHotKey(combo, action);
            },
            hotKeys, icons_, this);
        recorder->model().setOwnUse(
            [this, action](const HotKeyCombo& combo) { return model_->ownUse(combo, action); });
        recorder->setObjectName(QStringLiteral("hotKey.") +
                                AppVolumeHotKeyActions::rawValue(action));
        recorders_.emplace(action, recorder);
        page->addWidget(recorder);
    }

    connect(model_.get(), &AppVolumeKeysSettingsModel::warningChanged, this,
            &AppVolumeKeysView::showWarning);
    connect(model_.get(), &AppVolumeKeysSettingsModel::alertChanged, this,
            &AppVolumeKeysView::showAlert);
    connect(model_.get(), &AppVolumeKeysSettingsModel::densityChanged, this,
            &AppVolumeKeysView::showDensity);
    connect(model_.get(), &AppVolumeKeysSettingsModel::stepChanged, this,
            &AppVolumeKeysView::showStep);
    connect(model_.get(), &AppVolumeKeysSettingsModel::hotKeysChanged, this,
            &AppVolumeKeysView::showHotKeys);
    showWarning();
    showAlert();
    showDensity();
    showStep();
    showHotKeys();
}

AppVolumeKeysView::~AppVolumeKeysView() = default;

HotKeyRecorder* AppVolumeKeysView::recorder(AppVolumeHotKeyAction action) const {
    const auto found = recorders_.find(action);
    return found == recorders_.end() ? nullptr : found->second;
}

void AppVolumeKeysView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        model_->appear();
    }
}

void AppVolumeKeysView::showWarning() {
    const std::optional<QString> text = model_->warning();
    warningText_->setText(text.value_or(QString()));
    warning_->setHidden(!text);
}

void AppVolumeKeysView::showAlert() {
    const std::optional<int> value = model_->alertValue();
    alertBlock_->setHidden(!value);
    if (!value) {
        return;
    }
    alertValue_->setText(*model_->alertText());
    MixerAccessible::setValue(alertSlider_, {*model_->alertText(), double(*value), 0.0, 100.0});
    // Under the user's drag the handle stays where the pointer put it.
    if (!alertSlider_->isSliderDown() && alertSlider_->value() != *value) {
        const QSignalBlocker quiet(alertSlider_);
        alertSlider_->setValue(*value);
    }
}

void AppVolumeKeysView::alertSliderMoved(int percent) {
    model_->dragAlert(percent);
    // A key or the wheel moves the slider without a drag: that change ends at once.
    if (!alertSlider_->isSliderDown()) {
        model_->endAlertDrag();
    }
}

void AppVolumeKeysView::showDensity() {
    if (density_->currentIndex() != model_->densityIndex()) {
        const QSignalBlocker quiet(density_);
        density_->setCurrentIndex(model_->densityIndex());
    }
}

void AppVolumeKeysView::showStep() {
    if (step_->currentIndex() != model_->stepIndex()) {
        const QSignalBlocker quiet(step_);
        step_->setCurrentIndex(model_->stepIndex());
    }
}

void AppVolumeKeysView::showHotKeys() {
    for (const auto& [action, recorder] : recorders_) {
        recorder->setLabel(model_->hotKeyLabel(action));
        recorder->setStatus(model_->hotKeyStatus(action));
    }
}

} // namespace vellomira
