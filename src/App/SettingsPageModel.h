#pragma once

#include "App/AppModel.h"
#include "App/BundleInfo.h"
#include "App/UpdateSettings.h"

#include <QLocale>
#include <QString>
#include <QUrl>
#include <optional>

namespace vellomira {

// The rules of the settings page: its texts by state, what is enabled and what its controls
// call. Reads the app model, its system settings and the update settings.
class SettingsPageModel {
public:
    struct Label {
        QString text;
        QString symbol;
        friend bool operator==(const Label&, const Label&) = default;
    };

    static const QString supportAddress;
    static const QString sectionTitle;
    static const QString instructions;
    static const QString privacyHelpTitle;
    static const QString privacyHelpDetails;
    static const QString privacyHelpID;
    static const QString accountText;
    static const QString noMailProgram;

    SettingsPageModel(AppModel& model, UpdateSettings& updates, BundleInfo bundle)
        : model_(model), updates_(updates), bundle_(std::move(bundle)) {}

    static QString loginDescription(LoginState state);
    static Label permissionStatus(AccessibilityPermission permission);
    static std::optional<Label> settingsFailure(std::optional<SystemSettingsError> error);
    // A time of day with hours, minutes and seconds and nothing else, in the locale's way.
    static QString timeFormat(const QLocale& locale);

    bool isLoginSwitchOn() const;
    bool isLoginSwitchEnabled() const;
    QString loginDescription() const { return loginDescription(settings().loginState()); }
    bool showsApprovalButtons() const;

    bool isUpdateSwitchOn() const { return updates_.automaticallyChecksForUpdates(); }
    bool isUpdateSwitchEnabled() const { return updates_.updater() != nullptr; }
    QString updateText() const;

    Label permissionStatus() const { return permissionStatus(settings().accessibility()); }
    bool showsInstructions() const;
    // The result of the last "Comprobar permiso" and the line with its time, while it holds.
    std::optional<std::pair<QString, QString>> permissionCheckLines() const;
    std::optional<Label> settingsFailure() const { return settingsFailure(settings().error()); }

    QUrl supportURL() const;
    // Opens a new message to support; what to tell the user when nothing could (no mail
    // program is set), else nothing.
    std::optional<QString> contactSupport();
    QString versionFooter() const;

    void setStartAtLogin(bool on) { model_.systemSettings().setStartAtLogin(on); }
    void openLoginSettings() { model_.systemSettings().openLoginSettings(); }
    void cancelLoginRequest() { model_.systemSettings().setStartAtLogin(false); }
    void setAutomaticChecks(bool on) { updates_.setAutomaticallyChecksForUpdates(on); }
    void checkPermission() { model_.checkPermission(); }

private:
    const MacSystemSettings& settings() const { return model_.systemSettings(); }

    AppModel& model_;
    UpdateSettings& updates_;
    BundleInfo bundle_;
};

} // namespace vellomira
