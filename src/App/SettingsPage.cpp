#include "App/SettingsPage.h"

#include "App/HelpDisclosure.h"
#include "App/Widgets.h"

#include <QCheckBox>
#include <QDesktopServices>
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MacSystemSettings& settings = model.systemSettings();
    for (const auto signal :
         {&MacSystemSettings::accessibilityChanged, &MacSystemSettings::loginStateChanged,
          &MacSystemSettings::errorChanged, &MacSystemSettings::isWatchingAccessibilityChanged}) {
        connect(&settings, signal, this, &SettingsPage::rebuild);
    }
    connect(&model, &AppModel::permissionCheckChanged, this, &SettingsPage::rebuild);
    connect(&updates, &UpdateSettings::changed, this, &SettingsPage::rebuild);
    rebuild();
}

void SettingsPage::rebuild() {
    QBoxLayout* layout = Widgets::replaceContent(this, content_, 8);

    QBoxLayout* general = Widgets::section(layout, QStringLiteral("General"));
    auto* login = new QCheckBox(QStringLiteral("Abrir al iniciar sesión"));
    login->setObjectName(QStringLiteral("login-switch"));
    login->setChecked(page_.isLoginSwitchOn());
    login->setEnabled(page_.isLoginSwitchEnabled());
    connect(login, &QCheckBox::toggled, this, [this](bool on) { page_.setStartAtLogin(on); });
    general->addWidget(login);
    general->addWidget(Widgets::text(page_.loginDescription(), true));
    if (page_.showsApprovalButtons()) {
        auto* buttons = new QHBoxLayout;
        QPushButton* open = button(QStringLiteral("Abrir ajustes de inicio…"),
                                   QStringLiteral("open-login-settings"));
        connect(open, &QPushButton::clicked, this, [this] { page_.openLoginSettings(); });
        QPushButton* cancel = button(QStringLiteral("Cancelar solicitud de inicio"),
                                     QStringLiteral("cancel-login-request"));
        connect(cancel, &QPushButton::clicked, this, [this] { page_.cancelLoginRequest(); });
        buttons->addWidget(open);
        buttons->addWidget(cancel);
        buttons->addStretch(1);
        general->addLayout(buttons);
    }
    layout->addSpacing(8);

    QBoxLayout* updates = Widgets::section(layout, QStringLiteral("Actualizaciones"));
    auto* automatic = new QCheckBox(QStringLiteral("Buscar actualizaciones automáticamente"));
    automatic->setObjectName(QStringLiteral("update-switch"));
    automatic->setChecked(page_.isUpdateSwitchOn());
    automatic->setEnabled(page_.isUpdateSwitchEnabled());
    connect(automatic, &QCheckBox::toggled, this,
            [this](bool on) { page_.setAutomaticChecks(on); });
    updates->addWidget(automatic);
    updates->addWidget(Widgets::text(page_.updateText(), true));
    layout->addSpacing(8);

    QBoxLayout* permission = Widgets::section(layout, QStringLiteral("Permiso de Accesibilidad"));
    const SettingsPageModel::Label status = page_.permissionStatus();
    QWidget* statusLabel = Widgets::label(status.symbol, status.text, false);
    statusLabel->setObjectName(QStringLiteral("permission-status"));
    permission->addWidget(statusLabel);
    if (page_.showsInstructions()) {
        permission->addWidget(Widgets::text(SettingsPageModel::instructions, true));
    }
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    QPushButton* open = button(QStringLiteral("Abrir Ajustes del Sistema…"),
                               QStringLiteral("open-system-settings"));
    connect(open, &QPushButton::clicked, this, [this] { page_.openSystemSettings(); });
    QPushButton* check =
        button(QStringLiteral("Comprobar permiso"), QStringLiteral("check-permission"));
    connect(check, &QPushButton::clicked, this, [this] { page_.checkPermission(); });
    actions->addWidget(open);
    actions->addWidget(check);
    actions->addStretch(1);
    permission->addLayout(actions);
    if (page_.showsWaiting()) {
        permission->addWidget(
            Widgets::label(QStringLiteral("clock"), SettingsPageModel::waitingText, true));
    }
    if (const auto lines = page_.permissionCheckLines()) {
        QLabel* result = Widgets::text(lines->first);
        result->setObjectName(QStringLiteral("check-result"));
        permission->addWidget(result);
        QLabel* time = Widgets::styledText(lines->second, 0.85, false);
        time->setForegroundRole(QPalette::PlaceholderText);
        permission->addWidget(time);
    }
    if (const auto failure = page_.settingsFailure()) {
        permission->addWidget(Widgets::label(failure->symbol, failure->text, false));
    }
    const QString helpID = SettingsPageModel::privacyHelpID;
    permission->addWidget(new HelpDisclosure(
        SettingsPageModel::privacyHelpTitle, SettingsPageModel::privacyHelpDetails,
        SettingsPageModel::privacyHelpTitle, window_.isHelpExpanded(helpID),
        [this, helpID] { window_.toggleHelp(helpID); }));
    layout->addSpacing(8);

    QBoxLayout* support = Widgets::section(layout);
    auto* contact = new QLabel(
        QStringLiteral("<a href=\"%1\">Contactar soporte…</a>").arg(page_.supportURL().toString()));
    contact->setTextFormat(Qt::RichText);
    contact->setTextInteractionFlags(Qt::TextBrowserInteraction);
    contact->setOpenExternalLinks(true);
    support->addWidget(contact);
    support->addWidget(Widgets::text(SettingsPageModel::accountText, true));
    QLabel* footer = Widgets::text(page_.versionFooter(), true);
    footer->setObjectName(QStringLiteral("version"));
    layout->addWidget(footer);
    layout->addStretch(1);
}

} // namespace vellomira
