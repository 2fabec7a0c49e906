#include "App/FeaturesPage.h"

#include "App/HelpDisclosure.h"
#include "App/SymbolIcons.h"
#include "App/Widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&model_, &AppModel::changed, this, &FeaturesPage::rebuild);
    MacSystemSettings& settings = model_.systemSettings();
    connect(&settings, &MacSystemSettings::accessibilityChanged, this, &FeaturesPage::rebuild);
    connect(&settings, &MacSystemSettings::isWatchingAccessibilityChanged, this,
            &FeaturesPage::rebuild);
    rebuild();
}

void FeaturesPage::rebuild() {
    // The old content may be the sender of the click that led here: it goes once the event is
    // handled.
    QBoxLayout* layout = Widgets::replaceContent(this, content_, 14);

    if (page_.showsBanner()) {
        Widgets::section(layout)->addWidget(banner());
    }
    for (const FeaturesPageModel::Row& row : page_.rows()) {
        Widgets::section(layout)->addWidget(this->row(row));
    }
    QBoxLayout* last = Widgets::section(layout);
    if (page_.showsEmptyText()) {
        last->addWidget(Widgets::text(FeaturesPageModel::emptyText));
    }
    if (page_.showsFailure()) {
        last->addWidget(Widgets::label(QStringLiteral("exclamationmark.triangle"),
                                       FeaturesPageModel::failureText, false));
    }
    QLabel* footer = Widgets::text(FeaturesPageModel::footer, true);
    footer->setObjectName(QStringLiteral("footer"));
    if (last->count() == 0) {
        // Only the footer: the section shows as a footer line, without an empty card.
        last->parentWidget()->hide();
    }
    layout->addWidget(footer);
    layout->addStretch(1);
}

QWidget* FeaturesPage::banner() {
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("permission-banner"));
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(Widgets::symbol(QStringLiteral("lock.shield"), 28, banner), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(Widgets::styledText(FeaturesPageModel::bannerTitle, 1.05, true, banner));
    lines->addWidget(Widgets::text(page_.bannerText(), true, banner));
    layout->addLayout(lines, 1);
    layout->addSpacing(8);
    QPushButton* grant =
        button(FeaturesPageModel::grantButtonTitle, banner, QStringLiteral("banner-grant"));
    connect(grant, &QPushButton::clicked, this, [this] { model_.grantAccessibility(); });
    layout->addWidget(grant, 0, Qt::AlignVCenter);
    return banner;
}

QWidget* FeaturesPage::row(const FeaturesPageModel::Row& row) {
    const FeaturePresentation& presentation = row.presentation;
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

    auto* toggle = new QCheckBox(presentation.title, widget);
    toggle->setObjectName(QStringLiteral("switch"));
    QFont headline = toggle->font();
    headline.setBold(true);
    toggle->setFont(headline);
    toggle->setChecked(row.isSwitchOn);
    toggle->setEnabled(row.isSwitchEnabled);
    toggle->setAccessibleDescription(presentation.summary);
    const QString id = presentation.id;
    connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) { page_.setEnabled(id, on); });
    stack->addWidget(toggle);
    stack->addWidget(Widgets::text(presentation.summary, true, widget));
    if (row.unavailableReason) {
        stack->addWidget(Widgets::label(QStringLiteral("exclamationmark.triangle"),
                                        *row.unavailableReason, false, widget));
    }
    if (presentation.permissionNote) {
        stack->addWidget(Widgets::label(QStringLiteral("lock.shield"), *presentation.permissionNote,
                                        true, widget));
    }
    if (row.hasUnsavedChanges) {
        stack->addWidget(Widgets::label(QStringLiteral("exclamationmark.triangle"),
                                        FeaturesPageModel::unsavedText, false, widget));
    }

    auto* stateLine = new QHBoxLayout;
    QLabel* state = Widgets::text(row.stateLine.text, false, widget);
    state->setObjectName(QStringLiteral("state"));
    stateLine->addWidget(state, 1);
    if (row.stateLine.button != FeaturesPageModel::StateButton::none) {
        QPushButton* action =
            button(row.stateLine.buttonTitle, widget, QStringLiteral("state-button"));
        connect(action, &QPushButton::clicked, this, [this, id] { page_.pressStateButton(id); });
        stateLine->addWidget(action);
    }
    stack->addLayout(stateLine);

    addOptionBlock(stack, row);

    stack->addWidget(new HelpDisclosure(
        FeaturesPageModel::helpTitle, presentation.details, row.helpAccessibilityLabel,
        window_.isHelpExpanded(id), [this, id] { window_.toggleHelp(id); }, widget));
    return widget;
}

void FeaturesPage::addOptionBlock(QVBoxLayout* layout, const FeaturesPageModel::Row& row) {
    const QString& id = row.presentation.id;
    SettingsBlockContext context;
    context.feature = model_.controller().registry().feature(id);
    context.isRunning = model_.featureState(id) == FeatureState::running;
    context.accessibilityGranted =
        model_.systemSettings().accessibility() == AccessibilityPermission::granted;
    context.onGrantAccessibility = [this] { model_.grantAccessibility(); };

    switch (row.optionBlock) {
    case FeaturesPageModel::OptionBlock::none:
        return;
    case FeaturesPageModel::OptionBlock::finderCut: {
        const std::optional<FeaturesPageModel::FinderCutLine> line =
            FeaturesPageModel::finderCutLine(model_.finderCutActivity());
        if (!line) {
            return;
        }
        auto* cut = new QHBoxLayout;
        cut->addWidget(Widgets::label(line->symbol, line->text, false), 1);
        QPushButton* cancel = button(FeaturesPageModel::cancelCutTitle, nullptr);
        connect(cancel, &QPushButton::clicked, this, [this] { page_.cancelPendingCut(); });
        cut->addWidget(cancel);
        layout->addLayout(cut);
        return;
    }
    case FeaturesPageModel::OptionBlock::finderKeys: {
        auto* keys = new QVBoxLayout;
        keys->setSpacing(6);
        for (const FinderKey key : allFinderKeys) {
            auto* box = new QCheckBox(FeaturesPageModel::finderKeyLabel(key));
            box->setObjectName(rawValue(key));
            box->setChecked(page_.isKeyEnabled(key));
            connect(box, &QCheckBox::toggled, this,
                    [this, key](bool on) { page_.setKeyEnabled(key, on); });
            keys->addWidget(box);
        }
        layout->addLayout(keys);
        return;
    }
    case FeaturesPageModel::OptionBlock::clipboardHistory:
        context.onOpenPanel = model_.onOpenHistory;
        if (QWidget* block = blocks_.make(id, context)) {
            layout->addWidget(block);
        }
        return;
    case FeaturesPageModel::OptionBlock::appVolume: {
        auto* mixer = new QVBoxLayout;
        mixer->setSpacing(10);
        if (page_.showsOpenPanel()) {
            QPushButton* open =
                button(FeaturesPageModel::openPanelTitle, nullptr, QStringLiteral("open-panel"));
            connect(open, &QPushButton::clicked, this, [this] { page_.openPanel(); });
            mixer->addWidget(open, 0, Qt::AlignLeft);
        }
        const QStringList keyboard = FeaturesPageModel::mixerKeyboardLines();
        auto* keysBlock = new QVBoxLayout;
        keysBlock->setSpacing(4);
        keysBlock->addWidget(Widgets::styledText(keyboard.first(), 0.95, true));
        for (qsizetype i = 1; i < keyboard.size(); ++i) {
            keysBlock->addWidget(Widgets::text(keyboard[i], true));
        }
        mixer->addLayout(keysBlock);
        context.onOpenPanel = model_.onOpenAppVolume;
        if (QWidget* block = blocks_.make(id, context)) {
            mixer->addWidget(block);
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

} // namespace vellomira
