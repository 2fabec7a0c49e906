#include "App/ClipboardHistory/ClipboardSettingsModel.h"

#include "Features/ClipboardHistory/HotKeyCombo.h"

#include "App/ClipboardHistory/ClipboardPanelFeature.h"
#include "App/ClipboardHistory/ClipboardStrings.h"
#include "App/ClipboardHistory/OwnHotKeys.h"

namespace vellomira {

const QString ClipboardSettingsModel::recorderTitle =
    QStringLiteral("Atajo para abrir el historial");
const QString ClipboardSettingsModel::recorderFallback =
    QStringLiteral("El panel sigue disponible desde el icono de la bandeja del sistema.");
const QString ClipboardSettingsModel::hotKeyID = QStringLiteral("clipboard-history.panel");
const QString ClipboardSettingsModel::chooseActionTitle = QStringLiteral("Al elegir un elemento");
const QString ClipboardSettingsModel::accessibilityNotice =
    QStringLiteral("Fuera de una sesión X11, al elegir un elemento solo se copia.");
const QString ClipboardSettingsModel::moreTitle = QStringLiteral("Más opciones");
const QString ClipboardSettingsModel::limitTitle = QStringLiteral("Guardar");
const QString ClipboardSettingsModel::resetTitle = QStringLiteral("Reiniciar búsqueda");
const QString ClipboardSettingsModel::storePrivateTitle =
    QStringLiteral("Guardar contraseñas y contenido privado (cifrado)");
const QString ClipboardSettingsModel::storePrivateHelp =
    QStringLiteral("Desactivado, no se guarda lo que los gestores de contraseñas marcan como "
                   "oculto. Activado, se guarda cifrado y se muestra oculto hasta que mantienes ") +
    HotKeyCombo::notation(HotKeyCombo::Modifiers::option, {}) + QStringLiteral(".");
const QString ClipboardSettingsModel::promoteTitle =
    QStringLiteral("Mover al principio lo que vuelvo a usar");
const QString ClipboardSettingsModel::soundTitle = QStringLiteral("Sonido al copiar");
const QString ClipboardSettingsModel::linkTitlesTitle = QStringLiteral("Obtener título de enlaces");
const QString ClipboardSettingsModel::linkTitlesHelp = QStringLiteral(
    "Consulta cada enlace https en su sitio web para mostrar su título y su icono. Está "
    "desactivado de fábrica.");
const QString ClipboardSettingsModel::clearTitle = QStringLiteral("Vaciar historial…");
const QString ClipboardSettingsModel::clearQuestion = QStringLiteral("¿Vaciar el historial?");
const QString ClipboardSettingsModel::clearMessage = QStringLiteral(
    "Se borran los elementos que no están en Favoritos ni en una lista. No se puede deshacer.");
const QString ClipboardSettingsModel::clearConfirm = QStringLiteral("Vaciar");
const QString ClipboardSettingsModel::clearCancel = QStringLiteral("Cancelar");
const QString ClipboardSettingsModel::clearFailure = QStringLiteral(
    "No se pudo vaciar el historial. Vuelve a intentarlo; si sigue fallando, desactiva y activa "
    "la utilidad.");
const QString ClipboardSettingsModel::openHistoryTitle = QStringLiteral("Abrir historial");

QString ClipboardSettingsModel::limitLabel(const HistoryLimit& limit) {
    if (limit.kind() == HistoryLimit::Kind::count) {
        return ClipboardStrings::count(limit.value());
    }
    switch (limit.value()) {
    case 1:
        return QStringLiteral("1 día");
    case 7:
        return QStringLiteral("1 semana");
    case 30:
        return QStringLiteral("1 mes");
    case 90:
        return QStringLiteral("3 meses");
    case 180:
        return QStringLiteral("6 meses");
    case 365:
        return QStringLiteral("1 año");
    default:
        return QString::number(limit.value()) + QStringLiteral(" días");
    }
}

QString ClipboardSettingsModel::resetLabel(const std::optional<qint64>& minutes) {
    if (!minutes) {
        return QStringLiteral("Nunca");
    }
    if (*minutes == 0) {
        return QStringLiteral("Siempre");
    }
    if (*minutes == 1) {
        return QStringLiteral("1 minuto");
    }
    return QString::number(*minutes) + QStringLiteral(" minutos");
}

QList<ClipboardSettingsModel::Choice<ClipboardSettingsModel::ChooseAction>>
ClipboardSettingsModel::chooseActionChoices() {
    return {{ChooseAction::paste, QStringLiteral("Pegarlo donde estaba escribiendo")},
            {ChooseAction::copy, QStringLiteral("Solo copiarlo")}};
}

QList<ClipboardSettingsModel::Choice<HistoryLimit>> ClipboardSettingsModel::limitChoices() {
    QList<Choice<HistoryLimit>> choices;
    for (const HistoryLimit& limit : HistoryLimit::presets) {
        choices.append({limit, limitLabel(limit)});
    }
    return choices;
}

QList<ClipboardSettingsModel::Choice<std::optional<qint64>>>
ClipboardSettingsModel::resetChoices() {
    QList<Choice<std::optional<qint64>>> choices;
    for (const std::optional<qint64>& minutes : ClipboardHistorySettings::resetChoices) {
        choices.append({minutes, resetLabel(minutes)});
    }
    return choices;
}

ClipboardSettingsModel::ClipboardSettingsModel(ClipboardPanelFeature& feature, bool isRunning,
                                               bool accessibilityGranted,
                                               std::function<void()> onGrantAccessibility,
                                               std::function<void()> onOpenHistory,
                                               const OwnHotKeys* ownHotKeys, QObject* parent)
    : QObject(parent), feature_(feature), ownHotKeys_(ownHotKeys), isRunning_(isRunning),
      accessibilityGranted_(accessibilityGranted),
      onGrantAccessibility_(std::move(onGrantAccessibility)),
      onOpenHistory_(std::move(onOpenHistory)) {
    for (const auto signal :
         {&ClipboardPanelFeature::settingsChanged, &ClipboardPanelFeature::hotKeyStatusChanged,
          &ClipboardPanelFeature::hasOpenedPanelChanged,
          &ClipboardPanelFeature::keyLabelsChanged}) {
        connect(&feature_, signal, this, &ClipboardSettingsModel::changed);
    }
}

void ClipboardSettingsModel::setRunning(bool running) {
    if (isRunning_ != running) {
        isRunning_ = running;
        Q_EMIT changed();
    }
}

void ClipboardSettingsModel::setAccessibilityGranted(bool granted) {
    if (accessibilityGranted_ != granted) {
        accessibilityGranted_ = granted;
        Q_EMIT changed();
    }
}

std::optional<QString> ClipboardSettingsModel::tryItText() const {
    if (!isRunning_ || feature_.hasOpenedPanel()) {
        return std::nullopt;
    }
    if (const std::optional<HotKeyCombo>& hotKey = feature_.settings().hotKey) {
        return QStringLiteral("Pruébalo: copia algo y pulsa %1.").arg(feature_.label(*hotKey));
    }
    return QStringLiteral("Pruébalo: copia algo y abre el historial.");
}

void ClipboardSettingsModel::openHistory() {
    if (onOpenHistory_) {
        onOpenHistory_();
    }
}

std::optional<QString> ClipboardSettingsModel::hotKeyLabel() const {
    if (const std::optional<HotKeyCombo>& hotKey = feature_.settings().hotKey) {
        return feature_.label(*hotKey);
    }
    return std::nullopt;
}

std::optional<QString> ClipboardSettingsModel::ownUse(const HotKeyCombo& combo) const {
    return ownHotKeys_ != nullptr ? ownHotKeys_->use(combo, hotKeyID) : std::nullopt;
}

HotKeyStatus ClipboardSettingsModel::setHotKey(const std::optional<HotKeyCombo>& combo) {
    // One key does one thing: a key the program already has elsewhere is not taken over.
    if (combo && ownUse(*combo)) {
        return HotKeyStatus::occupied();
    }
    return feature_.setHotKey(combo);
}

bool ClipboardSettingsModel::showsAccessibilityNotice() const {
    return feature_.settings().chooseAction == ChooseAction::paste && !accessibilityGranted_;
}

void ClipboardSettingsModel::grantAccessibility() {
    if (onGrantAccessibility_) {
        onGrantAccessibility_();
    }
}

const ClipboardHistorySettings& ClipboardSettingsModel::settings() const {
    return feature_.settings();
}

void ClipboardSettingsModel::change(const std::function<void(ClipboardHistorySettings&)>& change) {
    feature_.update(change);
}

void ClipboardSettingsModel::setChooseAction(ChooseAction action) {
    change([action](ClipboardHistorySettings& s) { s.chooseAction = action; });
}

void ClipboardSettingsModel::setLimit(const HistoryLimit& limit) {
    change([limit](ClipboardHistorySettings& s) { s.limit = limit; });
}

void ClipboardSettingsModel::setResetAfter(const std::optional<qint64>& minutes) {
    change([minutes](ClipboardHistorySettings& s) { s.resetAfterMinutes = minutes; });
}

bool ClipboardSettingsModel::storesPrivate() const {
    return !feature_.settings().ignorePrivate;
}

void ClipboardSettingsModel::setStoresPrivate(bool store) {
    change([store](ClipboardHistorySettings& s) { s.ignorePrivate = !store; });
}

void ClipboardSettingsModel::setPromoteOnUse(bool on) {
    change([on](ClipboardHistorySettings& s) { s.promoteOnUse = on; });
}

void ClipboardSettingsModel::setPlaySound(bool on) {
    change([on](ClipboardHistorySettings& s) { s.playSound = on; });
}

void ClipboardSettingsModel::setFetchLinkTitles(bool on) {
    change([on](ClipboardHistorySettings& s) { s.fetchLinkTitles = on; });
}

void ClipboardSettingsModel::toggleMore() {
    showingMore_ = !showingMore_;
    Q_EMIT changed();
}

void ClipboardSettingsModel::askToClear() {
    confirmingClear_ = true;
    Q_EMIT changed();
}

void ClipboardSettingsModel::confirmClear() {
    confirmingClear_ = false;
    clearFailed_ = !feature_.clearHistory();
    Q_EMIT changed();
}

void ClipboardSettingsModel::cancelClear() {
    confirmingClear_ = false;
    Q_EMIT changed();
}

} // namespace vellomira
