#include "App/SettingsPageModel.h"

#include "App/AppVersion.h"

#include <QLocale>

namespace vellomira {

// The address behind "Contactar soporte…"; no other part of the program writes mail.
const QString SettingsPageModel::supportAddress = QStringLiteral("soporte@vellomira.app");
const QString SettingsPageModel::noMailProgram =
    QStringLiteral("Este ordenador no tiene un programa de correo configurado. Escribe a %1.")
        .arg(SettingsPageModel::supportAddress);
const QString SettingsPageModel::sectionTitle = QStringLiteral("Manejo de otras ventanas");
const QString SettingsPageModel::instructions = QStringLiteral(
    "En esta sesión no están disponibles los atajos globales, pegar donde estabas escribiendo, el "
    "título de la ventana de origen ni el clic derecho que activa ventanas: en Linux, solo una "
    "sesión X11 deja a un programa manejar otras ventanas. Para usarlos, elige una sesión X11 al "
    "iniciar sesión.");
const QString SettingsPageModel::privacyHelpTitle =
    QStringLiteral("¿Para qué sirve una sesión X11?");
const QString SettingsPageModel::privacyHelpDetails = QStringLiteral(
    "Permite activar ventanas con clic derecho. Con el historial del portapapeles, sirve para "
    "abrir el panel con su atajo, pegar el elemento que eliges donde estabas escribiendo y leer "
    "el título de la ventana de origen. Solo funcionan las opciones que actives. El historial es "
    "opcional, está desactivado hasta que lo actives y se guarda solo en este ordenador.");
const QString SettingsPageModel::privacyHelpID = QStringLiteral("permission-privacy");
const QString SettingsPageModel::accountText =
    QStringLiteral("No necesitas una cuenta. Tus ajustes se guardan en este ordenador.");

QString SettingsPageModel::loginDescription(LoginState state) {
    switch (state) {
    case LoginState::disabled:
        return QStringLiteral(
            "Abre Vellomira automáticamente cuando inicies sesión en este ordenador.");
    case LoginState::enabled:
        return QStringLiteral(
            "Vellomira se abrirá automáticamente cuando inicies sesión en este ordenador.");
    case LoginState::requiresApproval:
        return QStringLiteral("Falta aprobación en los ajustes del escritorio.");
    case LoginState::notFound:
        return QStringLiteral("La entrada de inicio automático no abre esta copia de Vellomira. "
                              "Activa la opción para corregirla.");
    case LoginState::unavailable:
        return QStringLiteral(
            "El inicio automático no está disponible en esta copia de Vellomira.");
    }
    return {};
}

SettingsPageModel::Label SettingsPageModel::permissionStatus(AccessibilityPermission permission) {
    switch (permission) {
    // What the Linux host reports: granted in an X11 session, denied in any other.
    case AccessibilityPermission::notRequested:
    case AccessibilityPermission::denied:
        return {QStringLiteral("Esta sesión no es X11: Vellomira no puede manejar otras ventanas"),
                QStringLiteral("lock.circle")};
    case AccessibilityPermission::granted:
        return {QStringLiteral("Sesión X11: no hace falta ningún permiso"),
                QStringLiteral("checkmark.circle")};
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
        return Label{QStringLiteral("Este sistema no tiene ajustes de Accesibilidad que abrir."),
                     symbol};
    case SystemSettingsError::loginUnavailable:
        return Label{
            QStringLiteral("No pudimos activar el inicio automático. Abre Vellomira manualmente."),
            symbol};
    case SystemSettingsError::loginChangeFailed:
        return Label{
            QStringLiteral("No se pudo cambiar el inicio automático. Comprueba que la carpeta "
                           "~/.config/autostart se puede escribir e inténtalo de nuevo."),
            symbol};
    }
    return std::nullopt;
}

QString SettingsPageModel::timeFormat(const QLocale& locale) {
    // The short format with seconds added after the minutes, with the separator the locale puts
    // before them. The long format would bring the time zone, and taking its field out leaves
    // the brackets some locales put around it ("10:20:34 ()").
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains(QLatin1Char('s'))) {
        return format;
    }
    const qsizetype minutes = format.indexOf(QStringLiteral("mm"));
    if (minutes < 0) {
        return locale.timeFormat(QLocale::ShortFormat) + QStringLiteral(":ss");
    }
    const QChar before = minutes > 0 ? format.at(minutes - 1) : QLatin1Char(':');
    const QChar separator = before.isLetter() ? QLatin1Char(':') : before;
    format.insert(minutes + 2, separator + QStringLiteral("ss"));
    return format;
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

std::optional<std::pair<QString, QString>> SettingsPageModel::permissionCheckLines() const {
    const std::optional<AppModel::PermissionCheck>& check = model_.permissionCheck();
    if (!check) {
        return std::nullopt;
    }
    const QString result = check->permission == AccessibilityPermission::granted
                               ? QStringLiteral("Comprobación completada. Vellomira tiene acceso.")
                               : QStringLiteral("Comprobación completada. Esta sesión no deja a "
                                                "Vellomira manejar otras ventanas.");
    const QLocale locale;
    const QString time =
        locale.toString(check->checkedAt.toQDateTime().toLocalTime().time(), timeFormat(locale));
    return std::pair{result, QStringLiteral("Última comprobación: ") + time};
}

QUrl SettingsPageModel::supportURL() const {
    return QUrl(QStringLiteral("mailto:") + supportAddress);
}

std::optional<QString> SettingsPageModel::contactSupport() {
    if (model_.openURL && model_.openURL(supportURL())) {
        return std::nullopt;
    }
    return noMailProgram;
}

QString SettingsPageModel::versionFooter() const {
    return AppVersion::settingsDescription(bundle_.identifier, bundle_.info);
}

} // namespace vellomira
