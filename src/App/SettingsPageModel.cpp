#include "App/SettingsPageModel.h"

#include "App/AppVersion.h"

#include <QLocale>

namespace vellomira {

// The address behind "Contactar soporte…"; no other part of the program writes mail.
const QString SettingsPageModel::supportAddress = QStringLiteral("soporte@vellomira.app");
const QString SettingsPageModel::instructions = QStringLiteral(
    "En Ajustes del Sistema, ve a Privacidad y seguridad → Accesibilidad y activa Vellomira. "
    "Después vuelve aquí y pulsa Comprobar permiso. Las opciones en espera se activan solas al "
    "concederlo.\n\nSi ya aparece activado, sal de Vellomira y vuelve a abrirlo.");
const QString SettingsPageModel::waitingText = QStringLiteral(
    "Esperando el permiso. Actívalo en Ajustes del Sistema y Vellomira lo detectará solo.");
const QString SettingsPageModel::privacyHelpTitle =
    QStringLiteral("¿Para qué se usa este permiso?");
const QString SettingsPageModel::privacyHelpDetails = QStringLiteral(
    "Permite activar ventanas con clic derecho y usar Copiar y Mover en Finder. Para mover "
    "archivos, Vellomira comprueba tu selección y los archivos copiados. Con el historial del "
    "portapapeles, sirve para pegar el elemento que eliges donde estabas escribiendo y para leer "
    "el título de la ventana de origen. Solo funcionan las opciones que actives. El historial es "
    "opcional, está desactivado hasta que lo actives y se guarda solo en este Mac.");
const QString SettingsPageModel::privacyHelpID = QStringLiteral("permission-privacy");
const QString SettingsPageModel::accountText =
    QStringLiteral("No necesitas una cuenta. Tus ajustes se guardan en este Mac.");

QString SettingsPageModel::loginDescription(LoginState state) {
    switch (state) {
    case LoginState::disabled:
        return QStringLiteral("Abre Vellomira automáticamente cuando entres a tu Mac.");
    case LoginState::enabled:
        return QStringLiteral("Vellomira se abrirá automáticamente cuando entres a tu Mac.");
    case LoginState::requiresApproval:
        return QStringLiteral("Falta aprobación en Ajustes del Sistema.");
    case LoginState::notFound:
        return QStringLiteral(
            "macOS aún no confirma el registro. Activa la opción para intentarlo.");
    case LoginState::unavailable:
        return QStringLiteral(
            "El inicio automático no está disponible en esta copia de Vellomira.");
    }
    return {};
}

SettingsPageModel::Label SettingsPageModel::permissionStatus(AccessibilityPermission permission) {
    switch (permission) {
    case AccessibilityPermission::notRequested:
        return {QStringLiteral("Permiso pendiente"), QStringLiteral("lock.circle")};
    case AccessibilityPermission::denied:
        return {QStringLiteral("Vellomira aún no tiene acceso"), QStringLiteral("lock.circle")};
    case AccessibilityPermission::granted:
        return {QStringLiteral("Permiso activado"), QStringLiteral("checkmark.circle")};
    }
    return {};
}

std::optional<SettingsPageModel::Label>
SettingsPageModel::settingsFailure(std::optional<SystemSettingsError> error) {
    if (!error) {
        return std::nullopt;
    }
    const QString symbol = QStringLiteral("exclamationmark.triangle");
    switch (*error) {
    case SystemSettingsError::accessibilitySettingsUnavailable:
        return Label{QStringLiteral("No se pudieron abrir los ajustes. Abre Ajustes del Sistema, "
                                    "Privacidad y seguridad, Accesibilidad."),
                     symbol};
    case SystemSettingsError::loginUnavailable:
        return Label{
            QStringLiteral("No pudimos activar el inicio automático. Abre Vellomira manualmente."),
            symbol};
    case SystemSettingsError::loginChangeFailed:
        return Label{QStringLiteral("No se pudo cambiar el inicio automático. Comprueba el estado "
                                    "en Ajustes del Sistema e inténtalo de nuevo."),
                     symbol};
    }
    return std::nullopt;
}

bool SettingsPageModel::isLoginSwitchOn() const {
    return settings().loginState() == LoginState::enabled;
}

bool SettingsPageModel::isLoginSwitchEnabled() const {
    return settings().loginState() != LoginState::unavailable;
}

bool SettingsPageModel::showsApprovalButtons() const {
    return settings().loginState() == LoginState::requiresApproval;
}

QString SettingsPageModel::updateText() const {
    if (!isUpdateSwitchEnabled()) {
        return QStringLiteral(
            "Las actualizaciones no están disponibles en esta copia de Vellomira.");
    }
    return QStringLiteral("Al buscar actualizaciones, Vellomira se conecta al servidor de "
                          "descargas. No envía tus ajustes ni información sobre cómo usas las "
                          "utilidades. Tú decides cuándo instalar cada actualización.");
}

bool SettingsPageModel::showsInstructions() const {
    return settings().accessibility() != AccessibilityPermission::granted;
}

bool SettingsPageModel::showsWaiting() const {
    return settings().isWatchingAccessibility() &&
           settings().accessibility() != AccessibilityPermission::granted;
}

std::optional<std::pair<QString, QString>> SettingsPageModel::permissionCheckLines() const {
    const std::optional<AppModel::PermissionCheck>& check = model_.permissionCheck();
    if (!check) {
        return std::nullopt;
    }
    const QString result = check->permission == AccessibilityPermission::granted
                               ? QStringLiteral("Comprobación completada. Vellomira tiene acceso.")
                               : QStringLiteral("Comprobación completada. macOS aún no le da "
                                                "acceso a Vellomira.");
    // A time of day with seconds in the user's locale; the long format's time-zone name is
    // left out.
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    const QString time =
        locale.toString(check->checkedAt.toQDateTime().toLocalTime().time(), format.trimmed());
    return std::pair{result, QStringLiteral("Última comprobación: ") + time};
}

QUrl SettingsPageModel::supportURL() const {
    return QUrl(QStringLiteral("mailto:") + supportAddress);
}

QString SettingsPageModel::versionFooter() const {
    return AppVersion::settingsDescription(bundle_.identifier, bundle_.info);
}

} // namespace vellomira
