#include "App/FeaturesPage.h"

#include "App/HelpDisclosure.h"
#include "App/SymbolIcons.h"
#include "App/Widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vellomira {

namespace {

QPushButton* button(const QString& title, QWidget* parent, const QString& name = QString()) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

FeaturesPage::FeaturesPage(AppModel& model, MainWindowModel& window, const SettingsBlocks& blocks,
                           QWidget* parent)
    : QWidget(parent), model_(model), window_(window), blocks_(blocks), page_(model) {
    QBoxLayout* layout = Widgets::pageContent(this, 14);

    QBoxLayout* bannerSection = Widgets::section(layout);
    banner_ = bannerSection->parentWidget();
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("permission-banner"));
    auto* bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(0, 4, 0, 4);
    bannerLayout->setSpacing(12);
    bannerLayout->addWidget(Widgets::symbol(QStringLiteral("lock.shield"), 28, banner), 0,
                            Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(Widgets::styledText(FeaturesPageModel::bannerTitle, 1.05, true, banner));
    // Linux has nothing to grant: the banner says what is missing and offers no button.
    lines->addWidget(Widgets::text(FeaturesPageModel::bannerText(), true, banner));
    bannerLayout->addLayout(lines, 1);
    bannerSection->addWidget(banner);

    for (const FeaturePresentation& presentation : model_.catalog()) {
        auto* section = static_cast<QVBoxLayout*>(Widgets::section(layout));
        makeCard(section, presentation);
    }

    QBoxLayout* last = Widgets::section(layout);
    closing_ = last->parentWidget();
    emptyText_ = Widgets::text(FeaturesPageModel::emptyText);
    last->addWidget(emptyText_);
    failure_ = Widgets::label(QStringLiteral("exclamationmark.triangle"),
                              FeaturesPageModel::failureText, false);
    last->addWidget(failure_);
    QLabel* footer = Widgets::text(FeaturesPageModel::footer, true);
    footer->setObjectName(QStringLiteral("footer"));
    layout->addWidget(footer);
    layout->addStretch(1);

    connect(&model_, &AppModel::changed, this, &FeaturesPage::refresh);
    MacSystemSettings& settings = model_.systemSettings();
    connect(&settings, &MacSystemSettings::accessibilityChanged, this, &FeaturesPage::refresh);
    connect(&settings, &MacSystemSettings::isWatchingAccessibilityChanged, this,
            &FeaturesPage::refresh);
    refresh();
}

QWidget* FeaturesPage::card(const QString& featureID) const {
    for (const Card& card : cards_) {
        if (card.id == featureID) {
            return card.section;
        }
    }
    return nullptr;
}

void FeaturesPage::makeCard(QVBoxLayout* section, const FeaturePresentation& presentation) {
    Card card;
    card.id = presentation.id;
    card.section = section->parentWidget();
    auto* widget = new QWidget;
    widget->setObjectName(presentation.id);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    auto* icon = new QLabel(widget);
    icon->setPixmap(
        SymbolIcons::icon(presentation.symbol, widget->palette().color(QPalette::Highlight))
            .pixmap(24, 24));
    icon->setFixedSize(28, 28);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(10);
    layout->addLayout(stack, 1);

    card.toggle = new QCheckBox(presentation.title, widget);
    card.toggle->setObjectName(QStringLiteral("switch"));
    QFont headline = card.toggle->font();
    headline.setBold(true);
    card.toggle->setFont(headline);
    card.toggle->setAccessibleDescription(presentation.summary);
    const QString id = presentation.id;
    connect(card.toggle, &QCheckBox::toggled, this,
            [this, id](bool on) { page_.setEnabled(id, on); });
    stack->addWidget(card.toggle);
    card.summary = Widgets::text(presentation.summary, true, widget);
    stack->addWidget(card.summary);
    card.unavailable =
        Widgets::label(QStringLiteral("exclamationmark.triangle"), QString(), false, widget);
    card.unavailable->setObjectName(QStringLiteral("unavailable"));
    stack->addWidget(card.unavailable);
    if (presentation.permissionNote) {
        stack->addWidget(Widgets::label(QStringLiteral("lock.shield"), *presentation.permissionNote,
                                        true, widget));
    }
    card.unsaved = Widgets::label(QStringLiteral("exclamationmark.triangle"),
                                  FeaturesPageModel::unsavedText, false, widget);
    stack->addWidget(card.unsaved);

    auto* stateLine = new QHBoxLayout;
    card.state = Widgets::text(QString(), false, widget);
    card.state->setObjectName(QStringLiteral("state"));
    stateLine->addWidget(card.state, 1);
    card.stateButton = button(QString(), widget, QStringLiteral("state-button"));
    connect(card.stateButton, &QPushButton::clicked, this,
            [this, id] { page_.pressStateButton(id); });
    stateLine->addWidget(card.stateButton);
    stack->addLayout(stateLine);

    makeOptionBlock(stack, card);

    card.help = new HelpDisclosure(
        FeaturesPageModel::helpTitle, presentation.details,
        FeaturesPageModel::helpTitle + QStringLiteral(": ") + presentation.title,
        window_.isHelpExpanded(id), [this, id] { window_.toggleHelp(id); }, widget);
    stack->addWidget(card.help);
    section->addWidget(widget);
    cards_.append(card);
}

SettingsBlockContext FeaturesPage::blockContext(const QString& featureID) const {
    SettingsBlockContext context;
    context.feature = model_.controller().registry().feature(featureID);
    context.isRunning = model_.featureState(featureID) == FeatureState::running;
    context.accessibilityGranted =
        model_.systemSettings().accessibility() == AccessibilityPermission::granted;
    context.onGrantAccessibility = [this] { model_.grantAccessibility(); };
    switch (FeaturesPageModel::optionBlock(featureID)) {
    case FeaturesPageModel::OptionBlock::clipboardHistory:
        context.onOpenPanel = model_.onOpenHistory;
        break;
    case FeaturesPageModel::OptionBlock::appVolume:
        context.onOpenPanel = model_.onOpenAppVolume;
        break;
    default:
        break;
    }
    return context;
}

void FeaturesPage::makeOptionBlock(QVBoxLayout* layout, Card& card) {
    const QString id = card.id;
    switch (FeaturesPageModel::optionBlock(id)) {
    case FeaturesPageModel::OptionBlock::none:
        return;
    case FeaturesPageModel::OptionBlock::finderCut: {
        card.cutLine = new QWidget;
        auto* cut = new QHBoxLayout(card.cutLine);
        cut->setContentsMargins(0, 0, 0, 0);
        QWidget* label = Widgets::label(QStringLiteral("clock"), QString(), false);
        label->setObjectName(QStringLiteral("cut-line"));
        cut->addWidget(label, 1);
        QPushButton* cancel = button(FeaturesPageModel::cancelCutTitle, nullptr);
        connect(cancel, &QPushButton::clicked, this, [this] { page_.cancelPendingCut(); });
        cut->addWidget(cancel);
        layout->addWidget(card.cutLine);
        return;
    }
    case FeaturesPageModel::OptionBlock::finderKeys: {
        auto* keys = new QVBoxLayout;
        keys->setSpacing(6);
        for (const FinderKey key : allFinderKeys) {
            auto* box = new QCheckBox(FeaturesPageModel::finderKeyLabel(key));
            box->setObjectName(rawValue(key));
            connect(box, &QCheckBox::toggled, this,
                    [this, key](bool on) { page_.setKeyEnabled(key, on); });
            keys->addWidget(box);
            card.keys.append(box);
        }
        layout->addLayout(keys);
        return;
    }
    case FeaturesPageModel::OptionBlock::clipboardHistory:
        card.block = blocks_.make(id, blockContext(id));
        if (card.block != nullptr) {
            layout->addWidget(card.block);
        }
        return;
    case FeaturesPageModel::OptionBlock::appVolume: {
        auto* mixer = new QVBoxLayout;
        mixer->setSpacing(10);
        card.openPanel =
            button(FeaturesPageModel::openPanelTitle, nullptr, QStringLiteral("open-panel"));
        connect(card.openPanel, &QPushButton::clicked, this, [this] { page_.openPanel(); });
        mixer->addWidget(card.openPanel, 0, Qt::AlignLeft);
        const QStringList keyboard = FeaturesPageModel::mixerKeyboardLines();
        auto* keysBlock = new QVBoxLayout;
        keysBlock->setSpacing(4);
        keysBlock->addWidget(Widgets::styledText(keyboard.first(), 0.95, true));
        for (qsizetype i = 1; i < keyboard.size(); ++i) {
            keysBlock->addWidget(Widgets::text(keyboard[i], true));
        }
        mixer->addLayout(keysBlock);
        card.block = blocks_.make(id, blockContext(id));
        if (card.block != nullptr) {
            mixer->addWidget(card.block);
        }
        auto* privacy = new QVBoxLayout;
        privacy->setSpacing(4);
        privacy->addWidget(Widgets::styledText(QStringLiteral("Privacidad"), 0.95, true));
        privacy->addWidget(Widgets::text(FeaturesPageModel::mixerPrivacyText(), true));
        for (const QString& promise : FeaturesPageModel::mixerPrivacyPromises()) {
            privacy->addWidget(Widgets::text(QStringLiteral("✓  ") + promise));
        }
        for (const QString& note : FeaturesPageModel::mixerPrivacyNotes()) {
            privacy->addWidget(Widgets::text(note, true));
        }
        mixer->addLayout(privacy);
        layout->addLayout(mixer);
        return;
    }
    }
}

void FeaturesPage::refresh() {
    banner_->setVisible(page_.showsBanner());
    const QList<FeaturesPageModel::Row> rows = page_.rows();
    for (Card& card : cards_) {
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const auto& candidate) {
            return candidate.presentation.id == card.id;
        });
        card.section->setVisible(row != rows.cend());
        if (row != rows.cend()) {
            refreshCard(card, *row);
        }
    }
    emptyText_->setVisible(page_.showsEmptyText());
    failure_->setVisible(page_.showsFailure());
    // Only the footer: the section shows as a footer line, without an empty card.
    closing_->setVisible(page_.showsEmptyText() || page_.showsFailure());
}

void FeaturesPage::refreshCard(Card& card, const FeaturesPageModel::Row& row) {
    // The texts name hot keys, which a change of keyboard layout names otherwise.
    Widgets::setText(card.summary, row.presentation.summary);
    if (card.toggle->accessibleDescription() != row.presentation.summary) {
        card.toggle->setAccessibleDescription(row.presentation.summary);
    }
    card.help->setDetails(row.presentation.details);
    Widgets::setChecked(card.toggle, row.isSwitchOn);
    card.toggle->setEnabled(row.isSwitchEnabled);
    card.unavailable->setVisible(row.unavailableReason.has_value());
    if (row.unavailableReason) {
        Widgets::setLabel(card.unavailable, QStringLiteral("exclamationmark.triangle"),
                          *row.unavailableReason);
    }
    card.unsaved->setVisible(row.hasUnsavedChanges);
    Widgets::setText(card.state, row.stateLine.text);
    const bool hasButton = row.stateLine.button != FeaturesPageModel::StateButton::none;
    card.stateButton->setVisible(hasButton);
    if (hasButton && card.stateButton->text() != row.stateLine.buttonTitle) {
        card.stateButton->setText(row.stateLine.buttonTitle);
    }
    if (card.cutLine != nullptr) {
        const std::optional<FeaturesPageModel::FinderCutLine> line =
            FeaturesPageModel::finderCutLine(model_.finderCutActivity());
        card.cutLine->setVisible(line.has_value());
        if (line) {
            Widgets::setLabel(card.cutLine->findChild<QWidget*>(QStringLiteral("cut-line")),
                              line->symbol, line->text);
        }
    }
    for (QCheckBox* box : std::as_const(card.keys)) {
        for (const FinderKey key : allFinderKeys) {
            if (box->objectName() == rawValue(key)) {
                Widgets::setChecked(box, page_.isKeyEnabled(key));
            }
        }
        box->setEnabled(row.areOptionsEnabled);
    }
    if (card.openPanel != nullptr) {
        card.openPanel->setVisible(page_.showsOpenPanel());
    }
    blocks_.update(card.id, card.block, blockContext(card.id));
}

} // namespace vellomira
