#include "App/AppVolume/VolumeRowWidget.h"

#include "App/AppVolume/EqualizerWidget.h"
#include "App/AppVolume/MixerAccessible.h"
#include "App/AppVolume/MixerWidgets.h"
#include "Features/AppVolume/AppVolumeLevel.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellomira {

VolumeRowWidget::VolumeRowWidget(PanelIcons icons, QWidget* parent)
    : QWidget(parent), icons_(std::move(icons)) {
    // Before anything asks for the row's interface: it tells which row is selected.
    MixerAccessible::install();
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(12);
    outer->setAlignment(Qt::AlignTop);
    icon_ = new QLabel(this);
    icon_->setScaledContents(true);
    outer->addWidget(icon_, 0, Qt::AlignTop);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    name_ = new ElidedLabel(this);
    name_->setFont(MixerWidgets::font(this, 13, QFont::Medium));
    nameLine->addWidget(name_, 1);
    callTag_ = new QFrame(this);
    callTag_->setObjectName(QStringLiteral("call-tag"));
    callTag_->setStyleSheet(
        QStringLiteral("QFrame#call-tag { background: rgba(0, 0, 0, 20); border-radius: 8px; }"));
    {
        auto* tag = new QHBoxLayout(callTag_);
        tag->setContentsMargins(6, 2, 6, 2);
        tag->setSpacing(3);
        const QFont tagFont = MixerWidgets::font(this, 10);
        auto* symbol = new QLabel(callTag_);
        const int side = QFontMetrics(tagFont).height() - 4;
        symbol->setPixmap(icons_.icon(QStringLiteral("phone.fill"), MixerWidgets::secondary(this))
                              .pixmap(side, side));
        tag->addWidget(symbol);
        callTagText_ = new QLabel(VolumeRow::callTagTitle, callTag_);
        callTagText_->setFont(tagFont);
        MixerWidgets::setColor(callTagText_, MixerWidgets::secondary(this));
        tag->addWidget(callTagText_);
    }
    callTag_->setAccessibleName(VolumeRow::callTagTitle);
    callTag_->hide();
    nameLine->addWidget(callTag_);
    level_ = new QLabel(this);
    level_->setFont(MixerWidgets::font(this, 12, QFont::Normal));
    MixerWidgets::setColor(level_, MixerWidgets::secondary(this));
    nameLine->addWidget(level_);
    stack->addLayout(nameLine);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(4);
    mute_ = new QToolButton(this);
    mute_->setObjectName(QStringLiteral("mute"));
    MixerWidgets::makeSymbolButton(mute_);
    connect(mute_, &QToolButton::clicked, this, [this] { MixerWidgets::call(actions_.onMute); });
    controls->addWidget(mute_);
    slider_ = new VolumeSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("volume"));
    slider_->setRange(0, 100);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        MixerWidgets::call(actions_.onPercent, VolumeRow::roundedPercent(value));
    });
    slider_->onSteps = [this](qint64 steps) { MixerWidgets::call(actions_.onWheel, steps); };
    slider_->onReset = [this] { MixerWidgets::call(actions_.onReset); };
    controls->addWidget(slider_, 1);
    output_ = new QToolButton(this);
    output_->setObjectName(QStringLiteral("output"));
    MixerWidgets::makeSymbolButton(output_);
    output_->setPopupMode(QToolButton::InstantPopup);
    outputMenu_ = new QMenu(output_);
    output_->setMenu(outputMenu_);
    connect(outputMenu_, &QMenu::aboutToShow, this, &VolumeRowWidget::syncOutputMenu);
    controls->addWidget(output_);
    equalizerButton_ = new QToolButton(this);
    equalizerButton_->setObjectName(QStringLiteral("equalizer"));
    MixerWidgets::makeSymbolButton(equalizerButton_);
    connect(equalizerButton_, &QToolButton::clicked, this,
            [this] { MixerWidgets::call(actions_.onToggleEqualizer); });
    controls->addWidget(equalizerButton_);
    boost_ = new QComboBox(this);
    boost_->setObjectName(QStringLiteral("boost"));
    for (int factor = AppVolumeLevel::minimumBoost; factor <= AppVolumeLevel::maximumBoost;
         ++factor) {
        boost_->addItem(VolumeRow::boostEntry(factor), factor);
    }
    // A fixed width keeps the row's controls where people and tests expect them.
    boost_->setFixedWidth(56);
    boost_->setFocusPolicy(Qt::TabFocus);
    connect(boost_, &QComboBox::activated, this, [this](int index) {
        MixerWidgets::call(actions_.onBoost, boost_->itemData(index).toInt());
    });
    controls->addWidget(boost_);
    stack->addLayout(controls);

    echo_ = new QLabel(VolumeRow::echoWarning, this);
    echo_->setWordWrap(true);
    echo_->setFont(MixerWidgets::font(this, 11));
    MixerWidgets::setColor(echo_, MixerWidgets::secondary(this));
    echo_->hide();
    stack->addWidget(echo_);
    outer->addLayout(stack, 1);
}

void VolumeRowWidget::update(const VolumeRow& row, VolumeRowActions actions) {
    actions_ = std::move(actions);
    const bool first = !shown_;
    shown_ = true;
    if (!first && row == row_) {
        // Equal data: only a new icon can differ.
        if (row.icon.constData() != row_.icon.constData()) {
            updateIcon(row.icon, false);
            row_.icon = row.icon;
        }
        if (equalizer_ != nullptr) {
            equalizer_->update(row_.row.name, row_.level.bands(), row_.userPresets,
                               {actions_.onBands, actions_.onBand, actions_.onSavePreset,
                                actions_.onRenamePreset, actions_.onDeletePreset});
        }
        return;
    }
    const VolumeRow before = row_;
    row_ = row;
    if (first || row.icon != before.icon || row.density != before.density) {
        icon_->setFixedSize(row.iconSide(), row.iconSide());
        updateIcon(row.icon, first);
    }
    layout()->setContentsMargins(8, row.verticalPadding(), 8, row.verticalPadding());
    setAccessibleName(row.row.name);

    name_->setText(row.row.name);
    MixerWidgets::setColor(name_, row.nameIsPrimary() ? palette().color(QPalette::WindowText)
                                                      : MixerWidgets::secondary(this));
    callTag_->setVisible(row.showsCallTag());
    level_->setText(row.levelText());

    const QColor secondary = MixerWidgets::secondary(this);
    mute_->setIcon(icons_.icon(row.muteSymbol(), secondary));
    mute_->setAccessibleName(row.muteAccessibilityLabel());
    slider_->showValue(row.level.percent());
    MixerWidgets::tint(slider_,
                       row.sliderIsGrey() ? MixerWidgets::grey() : MixerWidgets::accent(this),
                       row.sliderOpacity());
    slider_->setAccessibleName(row.volumeAccessibilityLabel());
    MixerAccessible::setValue(slider_, row.volumeAccessibilityValue());

    output_->setIcon(icons_.icon(QStringLiteral("hifispeaker"),
                                 row.usesDefaultOutput() ? secondary : MixerWidgets::accent(this)));
    output_->setAccessibleName(row.outputAccessibilityLabel());
    output_->setAccessibleDescription(row.outputAccessibilityValue());
    if (outputMenu_->isVisible()) {
        syncOutputMenu();
    }

    equalizerButton_->setIcon(
        icons_.icon(QStringLiteral("slider.vertical.3"),
                    row.equalizerIsFlat() ? secondary : MixerWidgets::accent(this)));
    equalizerButton_->setAccessibleName(row.equalizerAccessibilityLabel());
    equalizerButton_->setAccessibleDescription(row.equalizerAccessibilityValue());
    equalizerButton_->setCheckable(true);
    equalizerButton_->setChecked(row.showsEqualizer);

    const int boostIndex = boost_->findData(row.level.boost());
    if (boostIndex != boost_->currentIndex()) {
        const QSignalBlocker blocker(boost_);
        boost_->setCurrentIndex(boostIndex);
    }
    boost_->setAccessibleName(row.boostTitle());

    if (row.showsEqualizer && equalizer_ == nullptr) {
        equalizer_ = new EqualizerWidget(this);
        static_cast<QVBoxLayout*>(static_cast<QHBoxLayout*>(layout())->itemAt(1)->layout())
            ->insertWidget(2, equalizer_);
    } else if (!row.showsEqualizer && equalizer_ != nullptr) {
        // The name editor's state goes with it.
        delete equalizer_;
        equalizer_ = nullptr;
    }
    if (equalizer_ != nullptr) {
        equalizer_->update(row.row.name, row.level.bands(), row.userPresets,
                           {actions_.onBands, actions_.onBand, actions_.onSavePreset,
                            actions_.onRenamePreset, actions_.onDeletePreset});
    }
    echo_->setVisible(row.showsEchoWarning());
    if (row.isSelected != before.isSelected || first) {
        QWidget::update();
    }
}

void VolumeRowWidget::updateIcon(const QByteArray& bytes, bool first) {
    Q_UNUSED(first);
    const int side = row_.iconSide();
    QPixmap pixmap;
    if (!bytes.isEmpty()) {
        pixmap.loadFromData(bytes);
    }
    if (pixmap.isNull()) {
        QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        if (generic.isNull()) {
            generic = icons_.icon(QStringLiteral("app.dashed"), MixerWidgets::secondary(this));
        }
        pixmap = generic.pixmap(side, side);
    }
    icon_->setPixmap(pixmap);
}

void VolumeRowWidget::syncOutputMenu() {
    // Entries are kept and their checks set, so an open menu stays open as the mixer changes.
    QList<QAction*> actions = outputMenu_->actions();
    const qsizetype wanted = qsizetype(row_.devices.size()) + 2;
    while (actions.size() > wanted) {
        QAction* last = actions.takeLast();
        outputMenu_->removeAction(last);
        last->deleteLater();
    }
    if (actions.isEmpty()) {
        QAction* useDefault = outputMenu_->addAction(VolumeRow::defaultOutputTitle);
        useDefault->setCheckable(true);
        connect(useDefault, &QAction::triggered, this,
                [this] { MixerWidgets::call(actions_.onOutputs, QStringList()); });
        actions.append(useDefault);
    }
    if (actions.size() < 2) {
        actions.append(outputMenu_->addSeparator());
    }
    actions[0]->setChecked(row_.usesDefaultOutput());
    for (std::size_t i = 0; i < row_.devices.size(); ++i) {
        const OutputChoice& choice = row_.devices[i];
        const qsizetype index = qsizetype(i) + 2;
        QAction* action = nullptr;
        if (index < actions.size()) {
            action = actions[index];
        } else {
            action = outputMenu_->addAction(QString());
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this, action] {
                MixerWidgets::call(actions_.onToggleOutput, action->data().toString());
            });
            actions.append(action);
        }
        action->setText(choice.name);
        action->setData(choice.uid);
        action->setChecked(row_.isOutputChosen(choice.uid));
    }
}

QList<QWidget*> VolumeRowWidget::focusOrder() const {
    QList<QWidget*> order{mute_, slider_, output_, equalizerButton_, boost_};
    if (equalizer_ != nullptr) {
        order.append(equalizer_->focusOrder());
    }
    return order;
}

QMenu* VolumeRowWidget::makeContextMenu() {
    auto* menu = new QMenu(this);
    if (row_.canIgnore()) {
        connect(menu->addAction(VolumeRow::ignoreTitle), &QAction::triggered, this,
                [this] { MixerWidgets::call(actions_.onIgnore); });
    }
    return menu;
}

void VolumeRowWidget::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu();
    if (!menu->isEmpty()) {
        menu->exec(event->globalPos());
    }
    menu->deleteLater();
}

void VolumeRowWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!row_.isSelected) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, fill);
}

} // namespace vellomira
