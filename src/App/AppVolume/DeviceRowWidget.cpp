#include "App/AppVolume/DeviceRowWidget.h"

#include "App/AppVolume/MixerAccessible.h"
#include "App/AppVolume/MixerWidgets.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace vellomira {

namespace {

// The slider's steps over 0…1.
constexpr int sliderSteps = 1000;
// Under the name, past the check-mark column.
constexpr int indent = 22;

} // namespace

DeviceRowWidget::DeviceRowWidget(PanelIcons icons, QWidget* parent)
    : QWidget(parent), icons_(std::move(icons)) {
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(4);

    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(4);
    select_ = new QToolButton(this);
    select_->setObjectName(QStringLiteral("select"));
    select_->setAutoRaise(true);
    select_->setFocusPolicy(Qt::TabFocus);
    select_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    select_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; }"));
    auto* selectLayout = new QHBoxLayout(select_);
    selectLayout->setContentsMargins(0, 0, 0, 0);
    selectLayout->setSpacing(8);
    check_ = new QLabel(select_);
    check_->setFixedWidth(14);
    check_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectLayout->addWidget(check_);
    name_ = new ElidedLabel(select_);
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectLayout->addWidget(name_, 1);
    connect(select_, &QToolButton::clicked, this,
            [this] { MixerWidgets::call(actions_.onSelect); });
    nameLine->addWidget(select_, 1);
    inspector_ = new QToolButton(this);
    inspector_->setObjectName(QStringLiteral("inspector"));
    MixerWidgets::makeSymbolButton(inspector_);
    connect(inspector_, &QToolButton::clicked, this,
            [this] { MixerWidgets::call(actions_.onToggleInspector); });
    nameLine->addWidget(inspector_);
    stack->addLayout(nameLine);

    noVolume_ = new QLabel(DeviceRow::noVolumeNote, this);
    noVolume_->setFont(MixerWidgets::font(this, 11));
    noVolume_->setContentsMargins(indent, 0, 0, 0);
    MixerWidgets::setColor(noVolume_, MixerWidgets::secondary(this));
    stack->addWidget(noVolume_);

    volumeLine_ = new QWidget(this);
    auto* volume = new QHBoxLayout(volumeLine_);
    volume->setContentsMargins(indent, 0, 0, 0);
    volume->setSpacing(4);
    mute_ = new QToolButton(volumeLine_);
    mute_->setObjectName(QStringLiteral("device-mute"));
    MixerWidgets::makeSymbolButton(mute_);
    connect(mute_, &QToolButton::clicked, this, [this] { MixerWidgets::call(actions_.onMute); });
    volume->addWidget(mute_);
    slider_ = new VolumeSlider(Qt::Horizontal, volumeLine_);
    slider_->setObjectName(QStringLiteral("device-volume"));
    slider_->setRange(0, sliderSteps);
    // The keys move it a percent, and a tenth with Page Up and Page Down.
    slider_->setSingleStep(sliderSteps / 100);
    slider_->setPageStep(sliderSteps / 10);
    MixerWidgets::tint(slider_, MixerWidgets::grey(), 1.0);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        MixerWidgets::call(actions_.onVolume, float(value) / float(sliderSteps));
    });
    slider_->onSteps = [this](qint64 steps) { MixerWidgets::call(actions_.onWheel, steps); };
    volume->addWidget(slider_, 1);
    stack->addWidget(volumeLine_);

    inspectorBox_ = new QWidget(this);
    auto* inspector = new QVBoxLayout(inspectorBox_);
    inspector->setContentsMargins(indent, 0, 0, 4);
    inspector->setSpacing(6);
    // The inspector's controls are of the small size. The copy button ends the connection
    // line, which leaves the chooser and its heading the panel's width: beside both, the
    // heading did not fit.
    const QFont small = MixerWidgets::font(this, 11);
    auto* connectionLine = new QHBoxLayout;
    connectionLine->setSpacing(8);
    connection_ = new QLabel(inspectorBox_);
    connection_->setFont(small);
    MixerWidgets::setColor(connection_, MixerWidgets::secondary(this));
    connectionLine->addWidget(connection_, 1);
    copy_ = new QPushButton(DeviceRow::copyUIDTitle, inspectorBox_);
    copy_->setFont(small);
    copy_->setObjectName(QStringLiteral("copy-uid"));
    copy_->setFocusPolicy(Qt::TabFocus);
    connect(copy_, &QPushButton::clicked, this, [this] { MixerWidgets::call(actions_.onCopyUID); });
    connectionLine->addWidget(copy_);
    inspector->addLayout(connectionLine);
    auto* rateLine = new QHBoxLayout;
    rateLine->setSpacing(8);
    rateTitle_ = new ElidedLabel(inspectorBox_);
    rateTitle_->setFont(small);
    // One line: under a larger font it is cut at its end instead of wrapping or widening the
    // panel.
    rateLine->addWidget(rateTitle_, 1);
    rate_ = new QComboBox(inspectorBox_);
    rate_->setFont(small);
    rateTitle_->setBuddy(rate_);
    rate_->setObjectName(QStringLiteral("sample-rate"));
    rate_->setFocusPolicy(Qt::TabFocus);
    connect(rate_, &QComboBox::activated, this, [this](int index) {
        const double chosen = rate_->itemData(index).toDouble();
        MixerWidgets::call(actions_.onSampleRate, chosen);
        // The chooser shows what the device reports, once it has been read again: a rate the
        // sound server would not take leaves the current one shown.
        updateRates();
    });
    rateLine->addWidget(rate_);
    inspector->addLayout(rateLine);
    exclusive_ = new QLabel(inspectorBox_);
    exclusive_->setWordWrap(true);
    exclusive_->setFont(MixerWidgets::font(this, 11));
    MixerWidgets::setColor(exclusive_, MixerWidgets::secondary(this));
    exclusive_->setText(QStringLiteral("⚠ ") + DeviceRow::exclusiveWarning);
    inspector->addWidget(exclusive_);
    inspectorBox_->hide();
    stack->addWidget(inspectorBox_);
}

void DeviceRowWidget::update(const DeviceRow& row, DeviceRowActions actions) {
    actions_ = std::move(actions);
    const bool first = !shown_;
    shown_ = true;
    if (!first && row == row_) {
        return;
    }
    row_ = row;
    layout()->setContentsMargins(8, row.verticalPadding(), 8, row.verticalPadding());

    const QColor secondary = MixerWidgets::secondary(this);
    const bool isDefault = row.device.isDefault;
    check_->setPixmap(
        isDefault
            ? icons_.icon(QStringLiteral("checkmark"), MixerWidgets::accent(this)).pixmap(14, 14)
            : QPixmap());
    name_->setText(row.device.name);
    name_->setFont(MixerWidgets::font(this, 13, isDefault ? QFont::Medium : QFont::Normal));
    MixerWidgets::setColor(name_, isDefault ? palette().color(QPalette::WindowText) : secondary);
    select_->setAccessibleName(row.selectAccessibilityLabel());
    select_->setCheckable(true);
    select_->setChecked(isDefault);
    inspector_->setIcon(icons_.icon(QStringLiteral("info.circle"),
                                    row.showsInspector ? MixerWidgets::accent(this) : secondary));
    inspector_->setAccessibleName(row.inspectorAccessibilityLabel());
    inspector_->setCheckable(true);
    inspector_->setChecked(row.showsInspector);

    noVolume_->setVisible(!row.showsVolumeLine());
    volumeLine_->setVisible(row.showsVolumeLine());
    mute_->setEnabled(row.muteEnabled());
    mute_->setIcon(icons_.icon(row.muteSymbol(), secondary));
    mute_->setAccessibleName(row.muteAccessibilityLabel());
    slider_->setEnabled(row.sliderEnabled());
    slider_->showValue(int(std::lround(row.sliderValue() * sliderSteps)));
    MixerWidgets::tint(slider_, MixerWidgets::grey(), row.sliderOpacity());
    slider_->setAccessibleName(row.volumeAccessibilityLabel());
    MixerAccessible::setValue(slider_, row.volumeAccessibilityValue());

    inspectorBox_->setVisible(row.showsInspectorContent());
    if (row.showsInspectorContent()) {
        connection_->setText(row.connectionText());
        updateRates();
        copy_->setAccessibleName(row.copyAccessibilityLabel());
        exclusive_->setVisible(row.showsExclusiveWarning());
    }
}

void DeviceRowWidget::updateRates() {
    const bool shows = row_.showsRateChooser();
    rateTitle_->setVisible(shows);
    rate_->setVisible(shows);
    if (!shows) {
        return;
    }
    const bool changeable = row_.rateIsChangeable();
    rate_->setVisible(changeable);
    rateTitle_->setText(changeable ? DeviceRow::rateHeading : row_.rateLine());
    rate_->setAccessibleName(row_.rateTitle());
    if (!changeable) {
        return;
    }
    const std::vector<double> rates = row_.rateEntries();
    bool same = rate_->count() == int(rates.size());
    for (int i = 0; same && i < rate_->count(); ++i) {
        same = rate_->itemData(i).toDouble() == rates[std::size_t(i)];
    }
    const QSignalBlocker blocker(rate_);
    if (!same) {
        rate_->clear();
        for (const double rate : rates) {
            rate_->addItem(DeviceInfo::rateText(rate), rate);
        }
    }
    for (int i = 0; i < rate_->count(); ++i) {
        if (rate_->itemData(i).toDouble() == *row_.info->sampleRate) {
            rate_->setCurrentIndex(i);
        }
    }
}

QList<QWidget*> DeviceRowWidget::focusOrder() const {
    return {select_, inspector_, mute_, slider_, copy_, rate_};
}

QMenu* DeviceRowWidget::makeContextMenu() {
    auto* menu = new QMenu(this);
    connect(menu->addAction(DeviceRow::hideTitle), &QAction::triggered, this,
            [this] { MixerWidgets::call(actions_.onHide); });
    return menu;
}

void DeviceRowWidget::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu();
    menu->exec(event->globalPos());
    menu->deleteLater();
}

} // namespace vellomira
