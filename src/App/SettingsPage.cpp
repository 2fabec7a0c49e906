#include "App/SettingsPage.h"

#include "App/HelpDisclosure.h"
#include "App/Widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomira {

namespace {

QPushButton* button(const QString& title, const QString& name) {
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

SettingsPage::SettingsPage(AppModel& model, UpdateSettings& updates, BundleInfo bundle,
                           MainWindowModel& window, QWidget* parent)
    : QWidget(parent), window_(window), page_(model, updates, std::move(bundle)) {
    QBoxLayout* layout = Widgets::pageContent(this, 8);

    QBoxLayout* general = Widgets::section(layout, QStringLiteral("General"));
    login_ = new QCheckBox(QStringLiteral("Abrir al iniciar sesión"));
    login_->setObjectName(QStringLiteral("login-switch"));
    connect(login_, &QCheckBox::toggled, this, [this](bool on) { page_.setStartAtLogin(on); });
    general->addWidget(login_);
    loginDescription_ = Widgets::text(QString(), true);
    general->addWidget(loginDescription_);
    approvalButtons_ = new QWidget;
    auto* buttons = new QHBoxLayout(approvalButtons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    QPushButton* open =
        button(QStringLiteral("Abrir ajustes de inicio…"), QStringLiteral("open-login-settings"));
    connect(open, &QPushButton::clicked, this, [this] { page_.openLoginSettings(); });
    QPushButton* cancel = button(QStringLiteral("Cancelar solicitud de inicio"),
                                 QStringLiteral("cancel-login-request"));
    connect(cancel, &QPushButton::clicked, this, [this] { page_.cancelLoginRequest(); });
    buttons->addWidget(open);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    general->addWidget(approvalButtons_);
    layout->addSpacing(8);

    QBoxLayout* updateSection = Widgets::section(layout, QStringLiteral("Actualizaciones"));
    automatic_ = new QCheckBox(QStringLiteral("Buscar actualizaciones automáticamente"));
    automatic_->setObjectName(QStringLiteral("update-switch"));
    connect(automatic_, &QCheckBox::toggled, this,
            [this](bool on) { page_.setAutomaticChecks(on); });
    updateSection->addWidget(automatic_);
    updateText_ = Widgets::text(QString(), true);
    updateSection->addWidget(updateText_);
    layout->addSpacing(8);

    // Linux has no permission to grant and no settings pane for one: the section says whether
    // this session lets the program drive other windows, and offers only to check again.
    QBoxLayout* permission = Widgets::section(layout, SettingsPageModel::sectionTitle);
    const SettingsPageModel::Label status = page_.permissionStatus();
    status_ = Widgets::label(status.symbol, status.text, false);
    status_->setObjectName(QStringLiteral("permission-status"));
    permission->addWidget(status_);
    instructions_ = Widgets::text(SettingsPageModel::instructions, true);
    instructions_->setObjectName(QStringLiteral("instructions"));
    permission->addWidget(instructions_);
    QPushButton* check =
        button(QStringLiteral("Comprobar permiso"), QStringLiteral("check-permission"));
    connect(check, &QPushButton::clicked, this, [this] { page_.checkPermission(); });
    permission->addWidget(check, 0, Qt::AlignLeft);
    checkLines_ = new QWidget;
    auto* lines = new QVBoxLayout(checkLines_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    checkResult_ = Widgets::text(QString());
    checkResult_->setObjectName(QStringLiteral("check-result"));
    lines->addWidget(checkResult_);
    checkTime_ = Widgets::styledText(QString(), 0.85, false);
    checkTime_->setObjectName(QStringLiteral("check-time"));
    checkTime_->setForegroundRole(QPalette::PlaceholderText);
    lines->addWidget(checkTime_);
    permission->addWidget(checkLines_);
    failure_ = Widgets::label(QStringLiteral("exclamationmark.triangle"), QString(), false);
    failure_->setObjectName(QStringLiteral("settings-failure"));
    permission->addWidget(failure_);
    const QString helpID = SettingsPageModel::privacyHelpID;
    permission->addWidget(new HelpDisclosure(
        SettingsPageModel::privacyHelpTitle, SettingsPageModel::privacyHelpDetails,
        SettingsPageModel::privacyHelpTitle, window_.isHelpExpanded(helpID),
        [this, helpID] { window_.toggleHelp(helpID); }));
    layout->addSpacing(8);

    QBoxLayout* support = Widgets::section(layout);
    auto* contact = new QLabel(
        QStringLiteral("<a href=\"%1\">Contactar soporte…</a>").arg(page_.supportURL().toString()));
    contact->setObjectName(QStringLiteral("contact-support"));
    contact->setTextFormat(Qt::RichText);
    contact->setTextInteractionFlags(Qt::TextBrowserInteraction);
    support->addWidget(contact);
    // Where no mail program is set the link opens nothing: the page says so, with the address
    // to write to, which the user can select and copy.
    contactFailure_ = Widgets::label(QStringLiteral("exclamationmark.triangle"), QString(), false);
    contactFailure_->setObjectName(QStringLiteral("contact-failure"));
    contactFailure_->findChild<QLabel*>(QStringLiteral("label-text"))
        ->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    contactFailure_->hide();
    support->addWidget(contactFailure_);
    connect(contact, &QLabel::linkActivated, this, [this] {
        const std::optional<QString> failure = page_.contactSupport();
        if (failure) {
            Widgets::setLabel(contactFailure_, QStringLiteral("exclamationmark.triangle"),
                              *failure);
        }
        contactFailure_->setVisible(failure.has_value());
    });
    support->addWidget(Widgets::text(SettingsPageModel::accountText, true));
    QLabel* footer = Widgets::text(page_.versionFooter(), true);
    footer->setObjectName(QStringLiteral("version"));
    layout->addWidget(footer);
    layout->addStretch(1);

    MacSystemSettings& settings = model.systemSettings();
    for (const auto signal :
         {&MacSystemSettings::accessibilityChanged, &MacSystemSettings::loginStateChanged,
          &MacSystemSettings::errorChanged, &MacSystemSettings::isWatchingAccessibilityChanged}) {
        connect(&settings, signal, this, &SettingsPage::refresh);
    }
    connect(&model, &AppModel::permissionCheckChanged, this, &SettingsPage::refresh);
    connect(&updates, &UpdateSettings::changed, this, &SettingsPage::refresh);
    refresh();
}

void SettingsPage::refresh() {
    Widgets::setChecked(login_, page_.isLoginSwitchOn());
    login_->setEnabled(page_.isLoginSwitchEnabled());
    Widgets::setText(loginDescription_, page_.loginDescription());
    approvalButtons_->setVisible(page_.showsApprovalButtons());

    Widgets::setChecked(automatic_, page_.isUpdateSwitchOn());
    automatic_->setEnabled(page_.isUpdateSwitchEnabled());
    Widgets::setText(updateText_, page_.updateText());

    const SettingsPageModel::Label status = page_.permissionStatus();
    Widgets::setLabel(status_, status.symbol, status.text);
    instructions_->setVisible(page_.showsInstructions());
    const auto lines = page_.permissionCheckLines();
    checkLines_->setVisible(lines.has_value());
    if (lines) {
        Widgets::setText(checkResult_, lines->first);
        Widgets::setText(checkTime_, lines->second);
    }
    const auto failure = page_.settingsFailure();
    failure_->setVisible(failure.has_value());
    if (failure) {
        Widgets::setLabel(failure_, failure->symbol, failure->text);
    }
}

} // namespace vellomira
