#include "App/AppVolume/VolumePanelView.h"

#include "App/AppVolume/DeviceRowWidget.h"
#include "App/AppVolume/MixerWidgets.h"
#include "App/AppVolume/VolumePanelModel.h"
#include "App/AppVolume/VolumeRowList.h"
#include "App/AppVolume/VolumeRowWidget.h"
#include "Host/Scheduler.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vellomira {

namespace {

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QSize FittingScrollArea::sizeHint() const {
    QWidget* content = widget();
    if (content == nullptr) {
        return QScrollArea::sizeHint();
    }
    const int width = int(VolumePanelContent::width);
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                    : content->sizeHint().height();
    return QSize(width, height + 2 * frameWidth());
}

VolumePanelView::VolumePanelView(AppVolumeFeature& feature, VolumePanelModel& model,
                                 std::shared_ptr<Scheduler> scheduler,
                                 std::shared_ptr<Pasteboard> pasteboard, PanelIcons icons,
                                 QWidget* parent)
    : QWidget(parent), feature_(feature), model_(model), scheduler_(std::move(scheduler)),
      pasteboard_(std::move(pasteboard)), icons_(std::move(icons)) {
    setFixedWidth(int(VolumePanelContent::width));
    const int inset = int(VolumePanelContent::inset);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(VolumePanelContent::title, this);
    header->setFont(MixerWidgets::font(this, 13, QFont::DemiBold));
    header->setContentsMargins(inset, inset, inset, 12);
    header->setAccessibleName(VolumePanelContent::title);
    layout->addWidget(header);

    serverLost_ = wrapped(QStringLiteral("⚠ ") + VolumePanelContent::serverLost, this);
    serverLost_->setObjectName(QStringLiteral("server-lost"));
    serverLost_->setFont(MixerWidgets::font(this, 11));
    serverLost_->setContentsMargins(inset, 0, inset, 8);
    MixerWidgets::setColor(serverLost_, MixerWidgets::secondary(this));
    layout->addWidget(serverLost_);

    notice_ = new QWidget(this);
    notice_->setObjectName(QStringLiteral("denied-notice"));
    {
        auto* outer = new QVBoxLayout(notice_);
        outer->setContentsMargins(inset, 0, inset, 12);
        auto* box = new QFrame(notice_);
        box->setStyleSheet(
            QStringLiteral("QFrame { background: rgba(0, 0, 0, 15); border-radius: 10px; }"
                           "QLabel { background: transparent; }"));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 12, 12, 12);
        inner->setSpacing(10);
        inner->addWidget(wrapped(QStringLiteral("⚠ ") + VolumePanelContent::deniedNotice, box));
        privacy_ = new QPushButton(VolumePanelContent::privacyButton, box);
        inner->addWidget(privacy_, 0, Qt::AlignLeft);
        connect(privacy_, &QPushButton::clicked, this, [this] { model_.openPrivacySettings(); });
        outer->addWidget(box);
    }
    layout->addWidget(notice_);

    explanation_ = new QWidget(this);
    explanation_->setObjectName(QStringLiteral("explanation"));
    {
        auto* stack = new QVBoxLayout(explanation_);
        stack->setContentsMargins(inset, 0, inset, inset);
        stack->setSpacing(10);
        QLabel* heading = wrapped(VolumePanelContent::explanationTitle, explanation_);
        heading->setFont(MixerWidgets::font(this, 13, QFont::DemiBold));
        stack->addWidget(heading);
        stack->addWidget(wrapped(VolumePanelContent::explanationBody, explanation_));
        auto* points = new QVBoxLayout;
        points->setSpacing(4);
        for (const QString& point : VolumePanelContent::explanationPoints) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            auto* mark = new QLabel(QStringLiteral("✓"), explanation_);
            MixerWidgets::setColor(mark, MixerWidgets::secondary(this));
            line->addWidget(mark, 0, Qt::AlignTop);
            QLabel* text = wrapped(point, explanation_);
            text->setFont(MixerWidgets::font(this, 12, QFont::Medium));
            line->addWidget(text, 1);
            points->addLayout(line);
        }
        stack->addLayout(points);
        QLabel* note = wrapped(VolumePanelContent::explanationNote, explanation_);
        MixerWidgets::setColor(note, MixerWidgets::secondary(this));
        stack->addWidget(note);
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(0, 6, 0, 0);
        buttons->addStretch(1);
        decline_ = new QPushButton(VolumePanelContent::declineTitle, explanation_);
        decline_->setObjectName(QStringLiteral("decline"));
        accept_ = new QPushButton(VolumePanelContent::acceptTitle, explanation_);
        accept_->setObjectName(QStringLiteral("accept"));
        // Return presses it.
        accept_->setDefault(true);
        accept_->setAutoDefault(true);
        connect(decline_, &QPushButton::clicked, this, [this] { feature_.declineExplanation(); });
        connect(accept_, &QPushButton::clicked, this, [this] { feature_.acceptExplanation(); });
        buttons->addWidget(decline_);
        buttons->addWidget(accept_);
        stack->addLayout(buttons);
    }
    layout->addWidget(explanation_);

    scroll_ = new FittingScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scrollContent_ = new QWidget(scroll_);
    auto* content = new QVBoxLayout(scrollContent_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    deviceSection_ = new QWidget(scrollContent_);
    deviceSection_->setObjectName(QStringLiteral("device-section"));
    {
        auto* section = new QVBoxLayout(deviceSection_);
        section->setContentsMargins(8, 0, 8, 8);
        section->setSpacing(2);
        // The picker is one group named for its choice; each tab is named by its own text.
        auto* pickerGroup = new QWidget(deviceSection_);
        pickerGroup->setObjectName(QStringLiteral("device-picker"));
        pickerGroup->setAccessibleName(VolumePanelContent::devicePickerTitle);
        auto* picker = new QHBoxLayout(pickerGroup);
        picker->setContentsMargins(8, 0, 8, 4);
        picker->setSpacing(0);
        auto* group = new QButtonGroup(deviceSection_);
        outputsTab_ = new QPushButton(VolumePanelContent::outputsTitle, pickerGroup);
        inputsTab_ = new QPushButton(VolumePanelContent::inputsTitle, pickerGroup);
        for (QPushButton* tab : {outputsTab_, inputsTab_}) {
            tab->setCheckable(true);
            tab->setFocusPolicy(Qt::TabFocus);
            group->addButton(tab);
            picker->addWidget(tab, 1);
        }
        outputsTab_->setObjectName(QStringLiteral("outputs-tab"));
        inputsTab_->setObjectName(QStringLiteral("inputs-tab"));
        connect(outputsTab_, &QPushButton::clicked, this, [this] { model_.chooseInputs(false); });
        connect(inputsTab_, &QPushButton::clicked, this, [this] { model_.chooseInputs(true); });
        section->addWidget(pickerGroup);
        deviceEmpty_ = new QLabel(deviceSection_);
        deviceEmpty_->setContentsMargins(8, 4, 8, 4);
        deviceEmpty_->setFont(MixerWidgets::font(this, 11));
        MixerWidgets::setColor(deviceEmpty_, MixerWidgets::secondary(this));
        section->addWidget(deviceEmpty_);
        deviceList_ = new QVBoxLayout;
        deviceList_->setSpacing(2);
        section->addLayout(deviceList_);
    }
    content->addWidget(deviceSection_);

    empty_ = new QWidget(scrollContent_);
    empty_->setObjectName(QStringLiteral("empty-state"));
    empty_->setMinimumHeight(int(VolumePanelContent::emptyHeight));
    {
        auto* stack = new QVBoxLayout(empty_);
        stack->setContentsMargins(24, 0, 24, 0);
        stack->setSpacing(6);
        stack->addStretch(1);
        auto* symbol = new QLabel(empty_);
        symbol->setPixmap(
            icons_.icon(QStringLiteral("speaker.wave.2"), MixerWidgets::secondary(this))
                .pixmap(28, 28));
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setContentsMargins(0, 0, 0, 4);
        stack->addWidget(symbol);
        auto* title = new QLabel(VolumePanelContent::emptyTitle, empty_);
        title->setFont(MixerWidgets::font(this, 13, QFont::DemiBold));
        title->setAlignment(Qt::AlignCenter);
        stack->addWidget(title);
        QLabel* detail = wrapped(VolumePanelContent::emptyDetail, empty_);
        detail->setFont(MixerWidgets::font(this, 11));
        detail->setAlignment(Qt::AlignCenter);
        MixerWidgets::setColor(detail, MixerWidgets::secondary(this));
        stack->addWidget(detail);
        stack->addStretch(1);
        empty_->setAccessibleName(VolumePanelContent::emptyTitle + QLatin1Char(' ') +
                                  VolumePanelContent::emptyDetail);
    }
    content->addWidget(empty_);

    VolumeRowList::Source rows;
    rows.row = [this](const AppAudioRow& app) {
        return VolumePanelContent::row(feature_, model_, app);
    };
    rows.actions = [this](const AppAudioRow& app) {
        return VolumePanelContent::rowActions(feature_, model_, app);
    };
    rows.keepsWidget = [this](const AppAudioRow& app) {
        return VolumePanelContent::keepsWidget(model_, app);
    };
    rows.density = [this] { return feature_.density(); };
    rowList_ = new VolumeRowList(*scroll_, icons_, std::move(rows), scrollContent_);
    connect(rowList_, &VolumeRowList::rowWidgetsAdded, this, &VolumePanelView::updateTabOrder);
    content->addWidget(rowList_);
    content->addStretch(1);
    scroll_->setWidget(scrollContent_);
    layout->addWidget(scroll_, 1);

    failure_ = wrapped(QString(), this);
    failure_->setObjectName(QStringLiteral("failure"));
    failure_->setFont(MixerWidgets::font(this, 11));
    failure_->setContentsMargins(inset, 8, inset, 8);
    MixerWidgets::setColor(failure_, MixerWidgets::secondary(this));
    layout->addWidget(failure_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 30);"));
    auto* dividerBox = new QHBoxLayout;
    dividerBox->setContentsMargins(inset, 0, inset, 0);
    dividerBox->addWidget(divider);
    layout->addLayout(dividerBox);

    openApp_ = new QPushButton(VolumePanelContent::openAppTitle, this);
    openApp_->setObjectName(QStringLiteral("open-app"));
    openApp_->setFlat(true);
    openApp_->setFont(MixerWidgets::font(this, 13));
    openApp_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; border: none; padding: 12px %1px; "
                       "color: palette(placeholder-text); }"
                       "QPushButton:hover { color: palette(window-text); }")
            .arg(inset));
    openApp_->setFocusPolicy(Qt::TabFocus);
    connect(openApp_, &QPushButton::clicked, this, [this] { model_.onOpenSettings(); });
    layout->addWidget(openApp_);

    for (QWidget* watched : {static_cast<QWidget*>(this), scrollContent_}) {
        watched->installEventFilter(this);
    }

    // Many changes come together (an opening, a device read, a drag): they are gathered into
    // one refresh, made after them.
    const auto refreshAll = [this] { scheduleRefresh(); };
    for (const auto signal :
         {&AppVolumeFeature::permissionChanged, &AppVolumeFeature::footerMessageChanged,
          &AppVolumeFeature::outputDevicesChanged, &AppVolumeFeature::inputDevicesChanged,
          &AppVolumeFeature::deviceInfoChanged, &AppVolumeFeature::densityChanged,
          &AppVolumeFeature::playingIDsChanged, &AppVolumeFeature::userPresetsChanged,
          &AppVolumeFeature::levelsChanged, &AppVolumeFeature::serverConnectedChanged,
          &AppVolumeFeature::iconsChanged, &AppVolumeFeature::playedOutputsChanged}) {
        connect(&feature_, signal, this, refreshAll);
    }
    for (const auto signal :
         {&VolumePanelModel::listChanged, &VolumePanelModel::equalizerIDChanged,
          &VolumePanelModel::showsInputsChanged, &VolumePanelModel::inspectorIDChanged}) {
        connect(&model_, signal, this, refreshAll);
    }
    connect(&model_, &VolumePanelModel::listChanged, this, [this] { scrollPending_ = true; });
    refresh();
}

void VolumePanelView::scheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    // A hidden panel is refreshed when it is next measured or shown.
    if (isVisible()) {
        const QPointer<VolumePanelView> view(this);
        scheduler_->post([view] {
            if (view) {
                view->refreshIfPending();
            }
        });
    }
}

void VolumePanelView::refreshIfPending() {
    if (refreshPending_) {
        refresh();
    }
}

void VolumePanelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshIfPending();
}

void VolumePanelView::refresh() {
    refreshPending_ = false;
    const VolumePanelContent::Sections sections = VolumePanelContent::sections(feature_, model_);
    serverLost_->setVisible(sections.showsServerLost);
    notice_->setVisible(sections.showsDeniedNotice);
    privacy_->setVisible(model_.canOpenPrivacySettings());
    explanation_->setVisible(sections.showsExplanation);
    scroll_->setVisible(!sections.showsExplanation);
    if (!sections.showsExplanation) {
        deviceSection_->setVisible(sections.showsDeviceSection);
        outputsTab_->setChecked(!model_.showsInputs());
        inputsTab_->setChecked(model_.showsInputs());
        deviceEmpty_->setVisible(sections.deviceEmptyLine.has_value());
        deviceEmpty_->setText(sections.deviceEmptyLine.value_or(QString()));
        refreshDevices();
        empty_->setVisible(sections.showsEmptyState);
        rowList_->setVisible(!sections.showsEmptyState);
        refreshRows();
    }
    failure_->setVisible(sections.failure.has_value());
    if (sections.failure) {
        failure_->setText(QStringLiteral("⚠ ") + *sections.failure);
    }
    if (scrollPending_) {
        scrollPending_ = false;
        scrollToSelection();
    }
    updateTabOrder();
}

void VolumePanelView::updateTabOrder() {
    // Rows are made as applications and devices come, each at the end of the window's chain:
    // Tab follows them as they stand, top to bottom, instead.
    QList<QWidget*> order{decline_, accept_, outputsTab_, inputsTab_};
    for (DeviceRowWidget* device : devices_.widgets()) {
        order.append(device->focusOrder());
    }
    for (VolumeRowWidget* row : rowList_->widgets()) {
        order.append(row->focusOrder());
    }
    order.append(openApp_);
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void VolumePanelView::refreshRows() {
    rowList_->setRows(model_.list().rows());
}

void VolumePanelView::refreshDevices() {
    devices_.reconcile(
        *deviceList_, VolumePanelContent::deviceRows(feature_, model_),
        [](const DeviceRow& row) {
            return (row.isInput ? QStringLiteral("in:") : QStringLiteral("out:")) + row.device.uid;
        },
        [this] {
            ++made_;
            return new DeviceRowWidget(icons_, deviceSection_);
        },
        [this](DeviceRowWidget& widget, const DeviceRow& row) {
            widget.update(row, VolumePanelContent::deviceActions(feature_, model_, row.device,
                                                                 pasteboard_.get()));
            widget.setVisible(true);
        });
}

const std::vector<VolumeRowWidget*>& VolumePanelView::rowWidgets() const {
    return rowList_->widgets();
}

VolumeRowWidget* VolumePanelView::rowWidget(const QString& id) const {
    return rowList_->widget(id);
}

int VolumePanelView::widgetsMade() const {
    return made_ + rowList_->widgetsMade();
}

void VolumePanelView::scrollToSelection() {
    const std::optional<QString>& selected = model_.list().selectedID();
    if (!selected) {
        return;
    }
    if (VolumeRowWidget* widget = rowWidget(*selected)) {
        scroll_->ensureWidgetVisible(widget, 0, 0);
    }
}

bool VolumePanelView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        if (watched == scrollContent_) {
            scroll_->updateGeometry();
        }
        Q_EMIT contentSizeChanged();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vellomira
