#include "App/AppVolume/EqualizerWidget.h"

#include "App/AppVolume/MixerAccessible.h"
#include "App/AppVolume/MixerWidgets.h"
#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/EqualizerPresets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vellomira {

EqualizerWidget::EqualizerWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    presetButton_ = new QToolButton(this);
    presetButton_->setObjectName(QStringLiteral("equalizer-presets"));
    presetButton_->setPopupMode(QToolButton::InstantPopup);
    presetButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    presetButton_->setAutoRaise(true);
    presetButton_->setFont(MixerWidgets::font(this, 13));
    presetMenu_ = new QMenu(presetButton_);
    presetButton_->setMenu(presetMenu_);
    // Made as it opens, so that a change of presets never rebuilds an open menu.
    connect(presetMenu_, &QMenu::aboutToShow, this, &EqualizerWidget::buildPresetMenu);
    top->addWidget(presetButton_);
    top->addStretch(1);
    reset_ = new QPushButton(EqualizerEditor::resetTitle, this);
    reset_->setObjectName(QStringLiteral("equalizer-reset"));
    reset_->setFocusPolicy(Qt::TabFocus);
    connect(reset_, &QPushButton::clicked, this,
            [this] { MixerWidgets::call(actions_.onBands, AppVolumeEqualizer::flat()); });
    top->addWidget(reset_);
    layout->addLayout(top);

    editorBox_ = new QWidget(this);
    auto* editorLayout = new QVBoxLayout(editorBox_);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(6);
    auto* fieldLine = new QHBoxLayout;
    fieldLine->setSpacing(8);
    nameField_ = new QLineEdit(editorBox_);
    nameField_->setObjectName(QStringLiteral("preset-name"));
    nameField_->setPlaceholderText(EqualizerEditor::namePlaceholder);
    nameField_->installEventFilter(this);
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        editor_.setName(text);
        showEditor();
    });
    connect(nameField_, &QLineEdit::returnPressed, this, &EqualizerWidget::commit);
    fieldLine->addWidget(nameField_, 1);
    editorLayout->addLayout(fieldLine);
    // The buttons below the field: beside it, in a row under the panel's width, they left the
    // field too narrow for its placeholder.
    auto* buttonLine = new QHBoxLayout;
    buttonLine->setSpacing(8);
    buttonLine->addStretch(1);
    confirm_ = new QPushButton(editorBox_);
    confirm_->setObjectName(QStringLiteral("preset-confirm"));
    connect(confirm_, &QPushButton::clicked, this, &EqualizerWidget::commit);
    buttonLine->addWidget(confirm_);
    cancel_ = new QPushButton(EqualizerEditor::cancelTitle, editorBox_);
    connect(cancel_, &QPushButton::clicked, this, &EqualizerWidget::finish);
    buttonLine->addWidget(cancel_);
    editorLayout->addLayout(buttonLine);
    prompt_ = new QLabel(editorBox_);
    prompt_->setWordWrap(true);
    prompt_->setFont(MixerWidgets::font(this, 11));
    MixerWidgets::setColor(prompt_, MixerWidgets::secondary(this));
    editorLayout->addWidget(prompt_);
    editorBox_->hide();
    layout->addWidget(editorBox_);

    auto* bandsLine = new QHBoxLayout;
    bandsLine->setSpacing(0);
    for (int i = 0; i < int(AppVolumeEqualizer::bandCount); ++i) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* gain = new QLabel(this);
        gain->setAlignment(Qt::AlignCenter);
        gain->setFont(MixerWidgets::font(this, 9, QFont::Normal));
        MixerWidgets::setColor(gain, MixerWidgets::secondary(this));
        gains_[std::size_t(i)] = gain;
        column->addWidget(gain);
        auto* slider = new VolumeSlider(Qt::Vertical, this);
        slider->setRange(AppVolumeEqualizer::minimumGain, AppVolumeEqualizer::maximumGain);
        slider->setSingleStep(1);
        slider->setPageStep(1);
        slider->setFixedSize(24, 96);
        connect(slider, &QSlider::valueChanged, this, [this, i](int value) {
            MixerWidgets::call(actions_.onBand, i, EqualizerEditor::roundedGain(value));
        });
        // A wheel step is one decibel, from the gain the band has then.
        slider->onSteps = [this, i](qint64 steps) {
            const qint64 wanted =
                std::clamp(qint64(bands_.value(i)) + steps, qint64(AppVolumeEqualizer::minimumGain),
                           qint64(AppVolumeEqualizer::maximumGain));
            if (wanted != bands_.value(i)) {
                MixerWidgets::call(actions_.onBand, i, int(wanted));
            }
        };
        sliders_[std::size_t(i)] = slider;
        column->addWidget(slider, 0, Qt::AlignHCenter);
        auto* label = new QLabel(EqualizerEditor::bandLabel(i), this);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(MixerWidgets::font(this, 9));
        MixerWidgets::setColor(label, MixerWidgets::secondary(this));
        column->addWidget(label);
        bandsLine->addLayout(column, 1);
    }
    layout->addLayout(bandsLine);
}

void EqualizerWidget::update(const QString& appName, const QList<int>& bands,
                             const UserEqualizerPresets& presets, Actions actions) {
    appName_ = appName;
    bands_ = AppVolumeEqualizer::normalized(bands);
    presets_ = presets;
    actions_ = std::move(actions);
    const QString title = EqualizerEditor::title(bands_, presets_);
    if (presetButton_->text() != title) {
        presetButton_->setText(title);
    }
    presetButton_->setAccessibleName(EqualizerEditor::menuAccessibilityLabel(appName_));
    presetButton_->setAccessibleDescription(title);
    reset_->setEnabled(EqualizerEditor::resetEnabled(bands_));
    for (int i = 0; i < int(AppVolumeEqualizer::bandCount); ++i) {
        const int gain = bands_[i];
        VolumeSlider* slider = sliders_[std::size_t(i)];
        slider->showValue(gain);
        MixerWidgets::tint(slider, gain == 0 ? MixerWidgets::grey() : MixerWidgets::accent(this),
                           1.0);
        slider->setAccessibleName(EqualizerEditor::bandAccessibilityLabel(i, appName_));
        MixerAccessible::setValue(slider, EqualizerEditor::bandAccessibilityValue(gain));
        const QString text = EqualizerEditor::gainText(gain);
        if (gains_[std::size_t(i)]->text() != text) {
            gains_[std::size_t(i)]->setText(text);
        }
    }
}

QList<QWidget*> EqualizerWidget::focusOrder() const {
    QList<QWidget*> order{presetButton_, reset_, nameField_, confirm_, cancel_};
    for (VolumeSlider* slider : sliders_) {
        order.append(slider);
    }
    return order;
}

void EqualizerWidget::buildPresetMenu() {
    presetMenu_->clear();
    for (const EqualizerCategory category : EqualizerCategories::allCases) {
        presetMenu_->addSection(EqualizerCategories::title(category));
        for (const EqualizerPreset& preset : EqualizerPresets::all()) {
            if (preset.category != category) {
                continue;
            }
            connect(presetMenu_->addAction(preset.name), &QAction::triggered, this,
                    [this, bands = preset.bands] { MixerWidgets::call(actions_.onBands, bands); });
        }
    }
    presetMenu_->addSection(EqualizerEditor::userSectionTitle);
    for (const UserEqualizerPreset& preset : presets_.items()) {
        QMenu* submenu = presetMenu_->addMenu(preset.name);
        connect(submenu->addAction(EqualizerEditor::applyTitle), &QAction::triggered, this,
                [this, bands = preset.bands] { MixerWidgets::call(actions_.onBands, bands); });
        connect(submenu->addAction(EqualizerEditor::renameTitle), &QAction::triggered, this,
                [this, name = preset.name] { beginRenaming(name); });
        connect(submenu->addAction(EqualizerEditor::deleteTitle), &QAction::triggered, this,
                [this, name = preset.name] { MixerWidgets::call(actions_.onDelete, name); });
    }
    connect(presetMenu_->addAction(EqualizerEditor::saveAsTitle), &QAction::triggered, this,
            &EqualizerWidget::beginSaving);
}

void EqualizerWidget::beginSaving() {
    editor_.begin({EqualizerEditor::Editing::Mode::saving, {}}, QString());
    showEditor();
}

void EqualizerWidget::beginRenaming(const QString& name) {
    editor_.begin({EqualizerEditor::Editing::Mode::renaming, name}, name);
    showEditor();
}

void EqualizerWidget::commit() {
    // Copies: saving refreshes this editor, which replaces its gains and presets meanwhile.
    const QList<int> bands = bands_;
    const UserEqualizerPresets presets = presets_;
    editor_.commit(bands, presets, {actions_.onSave, actions_.onRename});
    showEditor();
}

void EqualizerWidget::finish() {
    editor_.finish();
    showEditor();
}

void EqualizerWidget::showEditor() {
    const bool open = editor_.editing().has_value();
    if (!open) {
        editorBox_->hide();
        return;
    }
    if (nameField_->text() != editor_.name()) {
        nameField_->setText(editor_.name());
    }
    confirm_->setText(editor_.confirmTitle());
    confirm_->setEnabled(editor_.confirmEnabled());
    const std::optional<QString> prompt = editor_.promptLine();
    prompt_->setText(prompt.value_or(QString()));
    prompt_->setVisible(prompt.has_value());
    if (!editorBox_->isVisible()) {
        editorBox_->show();
        nameField_->setFocus(Qt::OtherFocusReason);
    }
}

bool EqualizerWidget::eventFilter(QObject* watched, QEvent* event) {
    // Escape in the name field closes the editor, not the panel.
    if (watched == nameField_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        finish();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vellomira
