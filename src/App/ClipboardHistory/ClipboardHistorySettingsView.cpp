#include "App/ClipboardHistory/ClipboardHistorySettingsView.h"

#include "App/ClipboardHistory/ClipboardPanelFeature.h"
#include "App/ClipboardHistory/HotKeyRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellomira {

namespace {

using Model = ClipboardSettingsModel;

QLabel* wrapping(const QString& text, QWidget* parent, bool secondary = false) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (secondary) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

QWidget* symbolRow(const PanelIcons& icons, const QString& symbol, QLabel* text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(icons.icon(symbol).pixmap(16, 16));
    layout->addWidget(icon, 0, Qt::AlignTop);
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

template <typename Value>
QComboBox* picker(const QList<Model::Choice<Value>>& choices, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const auto& choice : choices) {
        box->addItem(choice.label);
    }
    return box;
}

// A checkbox with its help text under it.
QWidget* toggle(QCheckBox* box, const QString& help, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    box->setParent(column);
    layout->addWidget(box);
    if (!help.isEmpty()) {
        layout->addWidget(wrapping(help, column, true));
    }
    return column;
}

template <typename Value>
int indexOf(const QList<Model::Choice<Value>>& choices, const Value& value) {
    for (int i = 0; i < choices.size(); ++i) {
        if (choices[i].value == value) {
            return i;
        }
    }
    return -1;
}

} // namespace

ClipboardHistorySettingsView::ClipboardHistorySettingsView(
    ClipboardPanelFeature& feature, bool isRunning, bool accessibilityGranted,
    std::function<void()> onGrantAccessibility, std::function<void()> onOpenHistory,
    HotKeys* hotKeys, const OwnHotKeys* ownHotKeys, PanelIcons icons, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<ClipboardSettingsModel>(feature, isRunning, accessibilityGranted,
                                                      std::move(onGrantAccessibility),
                                                      std::move(onOpenHistory), ownHotKeys)),
      icons_(std::move(icons)) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(10);

    tryIt_ = new QWidget(this);
    tryIt_->setObjectName(QStringLiteral("tryIt"));
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(0.1f);
    tryIt_->setAttribute(Qt::WA_StyledBackground);
    tryIt_->setStyleSheet(QStringLiteral("#tryIt { background: rgba(%1, %2, %3, %4); "
                                         "border-radius: 8px; }")
                              .arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue())
                              .arg(tint.alpha()));
    auto* tryRow = new QHBoxLayout(tryIt_);
    tryRow->setContentsMargins(10, 10, 10, 10);
    tryItText_ = wrapping(QString(), tryIt_);
    tryRow->addWidget(symbolRow(icons_, QStringLiteral("hand.point.right"), tryItText_, tryIt_), 1);
    tryRow->addSpacing(8);
    auto* open = new QPushButton(Model::openHistoryTitle, tryIt_);
    connect(open, &QPushButton::clicked, this, [this] { model_->openHistory(); });
    tryRow->addWidget(open, 0, Qt::AlignTop);
    page->addWidget(tryIt_);

    recorder_ = new HotKeyRecorder(
        Model::recorderTitle, Model::recorderFallback,
        [this](const std::optional<HotKeyCombo>& combo) { return model_->setHotKey(combo); },
        hotKeys, icons_, this);
    recorder_->model().setOwnUse(
        [this](const HotKeyCombo& combo) { return model_->ownUse(combo); });
    page->addWidget(recorder_);

    auto* choose = new QHBoxLayout();
    choose->addWidget(new QLabel(Model::chooseActionTitle, this));
    chooseAction_ = picker(Model::chooseActionChoices(), this);
    choose->addStretch(1);
    choose->addWidget(chooseAction_);
    page->addLayout(choose);
    connect(chooseAction_, &QComboBox::activated, this, [this](int index) {
        model_->setChooseAction(Model::chooseActionChoices().at(index).value);
    });

    notice_ = new QWidget(this);
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    // Only another session would let it paste: there is nothing to grant, so no button.
    noticeRow->addWidget(wrapping(Model::accessibilityNotice, notice_, true), 1);
    page->addWidget(notice_);

    // A disclosure: the arrow and the words both fold the group out and in.
    more_ = new QToolButton(this);
    more_->setText(Model::moreTitle);
    more_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    more_->setAutoRaise(true);
    connect(more_, &QToolButton::clicked, this, [this] { model_->toggleMore(); });
    page->addWidget(more_, 0, Qt::AlignLeft);

    moreOptions_ = new QWidget(this);
    auto* more = new QVBoxLayout(moreOptions_);
    more->setContentsMargins(0, 6, 0, 0);
    more->setSpacing(10);
    auto* form = new QFormLayout();
    limit_ = picker(Model::limitChoices(), moreOptions_);
    reset_ = picker(Model::resetChoices(), moreOptions_);
    form->addRow(Model::limitTitle, limit_);
    form->addRow(Model::resetTitle, reset_);
    more->addLayout(form);
    connect(limit_, &QComboBox::activated, this,
            [this](int index) { model_->setLimit(Model::limitChoices().at(index).value); });
    connect(reset_, &QComboBox::activated, this,
            [this](int index) { model_->setResetAfter(Model::resetChoices().at(index).value); });
    storePrivate_ = new QCheckBox(Model::storePrivateTitle);
    promote_ = new QCheckBox(Model::promoteTitle);
    sound_ = new QCheckBox(Model::soundTitle);
    linkTitles_ = new QCheckBox(Model::linkTitlesTitle);
    more->addWidget(toggle(storePrivate_, Model::storePrivateHelp, moreOptions_));
    more->addWidget(toggle(promote_, QString(), moreOptions_));
    more->addWidget(toggle(sound_, QString(), moreOptions_));
    more->addWidget(toggle(linkTitles_, Model::linkTitlesHelp, moreOptions_));
    connect(storePrivate_, &QCheckBox::clicked, this,
            [this](bool on) { model_->setStoresPrivate(on); });
    connect(promote_, &QCheckBox::clicked, this, [this](bool on) { model_->setPromoteOnUse(on); });
    connect(sound_, &QCheckBox::clicked, this, [this](bool on) { model_->setPlaySound(on); });
    connect(linkTitles_, &QCheckBox::clicked, this,
            [this](bool on) { model_->setFetchLinkTitles(on); });
    page->addWidget(moreOptions_);

    clear_ = new QPushButton(Model::clearTitle, this);
    connect(clear_, &QPushButton::clicked, this, [this] { model_->askToClear(); });
    page->addWidget(clear_, 0, Qt::AlignLeft);
    failure_ = symbolRow(icons_, QStringLiteral("exclamationmark.triangle"),
                         wrapping(Model::clearFailure, this), this);
    page->addWidget(failure_);

    connect(model_.get(), &ClipboardSettingsModel::changed, this,
            &ClipboardHistorySettingsView::refresh);
    refresh();
}

ClipboardHistorySettingsView::~ClipboardHistorySettingsView() = default;

void ClipboardHistorySettingsView::refresh() {
    const ClipboardHistorySettings& settings = model_->settings();
    const std::optional<QString> tryIt = model_->tryItText();
    tryIt_->setVisible(tryIt.has_value());
    tryItText_->setText(tryIt.value_or(QString()));

    recorder_->setLabel(model_->hotKeyLabel());
    recorder_->setStatus(model_->feature().hotKeyStatus());

    const QSignalBlocker blockChoose(chooseAction_);
    chooseAction_->setCurrentIndex(indexOf(Model::chooseActionChoices(), settings.chooseAction));
    notice_->setVisible(model_->showsAccessibilityNotice());

    more_->setArrowType(model_->showingMore() ? Qt::DownArrow : Qt::RightArrow);
    moreOptions_->setVisible(model_->showingMore());
    const QSignalBlocker blockLimit(limit_);
    limit_->setCurrentIndex(indexOf(Model::limitChoices(), settings.limit));
    const QSignalBlocker blockReset(reset_);
    reset_->setCurrentIndex(indexOf(Model::resetChoices(), settings.resetAfterMinutes));
    storePrivate_->setChecked(model_->storesPrivate());
    promote_->setChecked(settings.promoteOnUse);
    sound_->setChecked(settings.playSound);
    linkTitles_->setChecked(settings.fetchLinkTitles);

    failure_->setVisible(model_->clearFailed());
    if (model_->confirmingClear() && confirmation_ == nullptr) {
        confirm();
    }
}

void ClipboardHistorySettingsView::confirm() {
    confirmation_ = new QMessageBox(QMessageBox::Warning, Model::clearQuestion,
                                    Model::clearQuestion, QMessageBox::NoButton, this);
    confirmation_->setInformativeText(Model::clearMessage);
    // Qt sizes a message box by its first line, which is short here: the explanation would wrap
    // into narrow lines under a cut title. Wide enough for the explanation in two lines beside
    // the icon.
    if (auto* grid = qobject_cast<QGridLayout*>(confirmation_->layout())) {
        const QFontMetrics metrics = confirmation_->fontMetrics();
        const int width = metrics.horizontalAdvance(Model::clearMessage) * 3 / 5 +
                          confirmation_->iconPixmap().width() + metrics.averageCharWidth() * 6;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    QPushButton* empty =
        confirmation_->addButton(Model::clearConfirm, QMessageBox::DestructiveRole);
    QPushButton* cancel = confirmation_->addButton(Model::clearCancel, QMessageBox::RejectRole);
    confirmation_->setDefaultButton(cancel);
    confirmation_->setAttribute(Qt::WA_DeleteOnClose);
    connect(confirmation_, &QMessageBox::finished, this, [this, empty] {
        const bool confirmed = confirmation_->clickedButton() == empty;
        confirmation_ = nullptr;
        if (confirmed) {
            model_->confirmClear();
        } else {
            model_->cancelClear();
        }
    });
    confirmation_->open();
}

} // namespace vellomira
