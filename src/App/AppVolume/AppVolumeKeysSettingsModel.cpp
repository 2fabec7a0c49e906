#include "App/AppVolume/AppVolumeKeysSettingsModel.h"

#include "Platform/AppVolume/AppVolumeFeature.h"

#include <algorithm>
#include <cmath>

namespace vellomira {

const QString AppVolumeKeysSettingsModel::alertTitle = QStringLiteral("Volumen de alertas");
const QString AppVolumeKeysSettingsModel::alertHelp =
    QStringLiteral("Es el mismo volumen de los sonidos del sistema que ves en los ajustes de "
                   "sonido del escritorio. Si el servidor de sonido no deja leerlo, este control "
                   "no aparece.");
const QString AppVolumeKeysSettingsModel::densityTitle = QStringLiteral("Densidad del panel");
const QString AppVolumeKeysSettingsModel::densityHelp =
    QStringLiteral("Cambia el tamaño de las filas del panel: más pequeñas para ver más apps, más "
                   "grandes para apuntar mejor.");
const QString AppVolumeKeysSettingsModel::stepTitle = QStringLiteral("Tamaño del paso");
const QString AppVolumeKeysSettingsModel::stepHelp =
    QStringLiteral("Rige los atajos de abajo, las flechas ← → del panel y la rueda.");
const QString AppVolumeKeysSettingsModel::actionsHeading =
    QStringLiteral("Atajos para la app que suena");
const QString AppVolumeKeysSettingsModel::actionsHelp =
    QStringLiteral("Actúan sobre la app que está sonando, o sobre la que tienes al frente si no "
                   "suena ninguna. Mantén pulsado subir o bajar para repetir.");
const QString AppVolumeKeysSettingsModel::panelActionTitle =
    QStringLiteral("Abrir el panel del mezclador");
const QString AppVolumeKeysSettingsModel::panelHotKeyID = QStringLiteral("app-volume.panel");
const QString AppVolumeKeysSettingsModel::recorderFallback =
    QStringLiteral("El panel sigue disponible con su atajo y desde el icono de la bandeja del "
                   "sistema.");

QList<AppVolumeKeysSettingsModel::Action> AppVolumeKeysSettingsModel::actions() {
    return {{AppVolumeHotKeyAction::up, QStringLiteral("Subir volumen de la app")},
            {AppVolumeHotKeyAction::down, QStringLiteral("Bajar volumen de la app")},
            {AppVolumeHotKeyAction::mute, QStringLiteral("Silenciar la app")}};
}

QList<AppVolumeKeysSettingsModel::Choice<AppVolumeDensity>>
AppVolumeKeysSettingsModel::densityChoices() {
    return {{AppVolumeDensity::compact, QStringLiteral("Compacto")},
            {AppVolumeDensity::comfortable, QStringLiteral("Cómodo")},
            {AppVolumeDensity::spacious, QStringLiteral("Amplio")}};
}

QList<AppVolumeKeysSettingsModel::Choice<AppVolumeStep>> AppVolumeKeysSettingsModel::stepChoices() {
    return {{AppVolumeStep::coarse, QStringLiteral("Grueso, 10 %")},
            {AppVolumeStep::normal, QStringLiteral("Normal, 5 %")},
            {AppVolumeStep::fine, QStringLiteral("Fino, 2 %")},
            {AppVolumeStep::extraFine, QStringLiteral("Extrafino, 1 %")}};
}

std::optional<QString> AppVolumeKeysSettingsModel::panelWarning(const HotKeyStatus& status,
                                                                const QString& label) {
    switch (status.kind()) {
    case HotKeyStatus::Kind::occupied:
    case HotKeyStatus::Kind::unavailable:
        return QStringLiteral("Otra app ya usa ") + label +
               QStringLiteral(", así que ese atajo no abre el panel. Ábrelo desde el icono de la "
                              "bandeja del sistema o con el botón de esta página.");
    case HotKeyStatus::Kind::invalid:
    case HotKeyStatus::Kind::none:
    case HotKeyStatus::Kind::registered:
        return std::nullopt;
    }
    return std::nullopt;
}

QString AppVolumeKeysSettingsModel::percentText(int percent) {
    return QString::number(percent) + QStringLiteral(" %");
}

QString AppVolumeKeysSettingsModel::hotKeyID(AppVolumeHotKeyAction action) {
    return QStringLiteral("app-volume.") + AppVolumeHotKeyActions::rawValue(action);
}

void AppVolumeKeysSettingsModel::addHotKeys(OwnHotKeys& keys, const AppVolumeFeature& feature) {
    const AppVolumeFeature* mixer = &feature;
    keys.add(panelHotKeyID, panelActionTitle,
             [mixer]() -> std::optional<HotKeyCombo> { return mixer->combo(); });
    for (const Action& entry : actions()) {
        keys.add(hotKeyID(entry.action), entry.title,
                 [mixer, action = entry.action]() -> std::optional<HotKeyCombo> {
                     const auto& combos = mixer->actionCombos();
                     const auto held = combos.find(action);
                     return held == combos.end() ? std::nullopt : std::optional(held->second);
                 });
    }
}

AppVolumeKeysSettingsModel::AppVolumeKeysSettingsModel(AppVolumeFeature& feature,
                                                       const OwnHotKeys* ownHotKeys,
                                                       QObject* parent)
    : QObject(parent), feature_(feature),
      ownHotKeys_(ownHotKeys != nullptr ? ownHotKeys : &mixerHotKeys_) {
    if (ownHotKeys == nullptr) {
        addHotKeys(mixerHotKeys_, feature_);
    }
    connect(&feature_, &AppVolumeFeature::hotKeyStatusChanged, this,
            &AppVolumeKeysSettingsModel::warningChanged);
    connect(&feature_, &AppVolumeFeature::alertVolumeChanged, this,
            &AppVolumeKeysSettingsModel::alertChanged);
    connect(&feature_, &AppVolumeFeature::densityChanged, this,
            &AppVolumeKeysSettingsModel::densityChanged);
    connect(&feature_, &AppVolumeFeature::stepChanged, this,
            &AppVolumeKeysSettingsModel::stepChanged);
    connect(&feature_, &AppVolumeFeature::actionCombosChanged, this,
            &AppVolumeKeysSettingsModel::hotKeysChanged);
    connect(&feature_, &AppVolumeFeature::actionStatusesChanged, this,
            &AppVolumeKeysSettingsModel::hotKeysChanged);
    // The warning and the recorders name the keys.
    connect(&feature_, &AppVolumeFeature::keyLabelsChanged, this,
            &AppVolumeKeysSettingsModel::warningChanged);
    connect(&feature_, &AppVolumeFeature::keyLabelsChanged, this,
            &AppVolumeKeysSettingsModel::hotKeysChanged);
}

void AppVolumeKeysSettingsModel::appear() {
    feature_.refreshAlertVolume();
}

std::optional<QString> AppVolumeKeysSettingsModel::warning() const {
    return panelWarning(feature_.hotKeyStatus(), feature_.shortcutLabel());
}

bool AppVolumeKeysSettingsModel::showsAlert() const {
    return feature_.alertVolume().has_value();
}

std::optional<int> AppVolumeKeysSettingsModel::alertValue() const {
    if (!showsAlert()) {
        return std::nullopt;
    }
    return alertDraft_ ? alertDraft_ : feature_.alertVolume();
}

std::optional<QString> AppVolumeKeysSettingsModel::alertText() const {
    const std::optional<int> value = alertValue();
    return value ? std::optional(percentText(*value)) : std::nullopt;
}

void AppVolumeKeysSettingsModel::dragAlert(double value) {
    if (!std::isfinite(value)) {
        return;
    }
    // Halves go away from zero, as the slider's own rounding of the value it shows.
    const int rounded = static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0)));
    if (alertDraft_ == rounded) {
        return;
    }
    alertDraft_ = rounded;
    Q_EMIT alertChanged();
}

void AppVolumeKeysSettingsModel::endAlertDrag() {
    if (!alertDraft_) {
        return;
    }
    // Cleared first: the feature publishes the written value at once, and the view then shows
    // the published value, no longer the draft.
    const int value = *alertDraft_;
    alertDraft_.reset();
    feature_.setAlertVolume(value);
}

namespace {

template <typename Value>
int indexOf(const QList<AppVolumeKeysSettingsModel::Choice<Value>>& choices, Value value) {
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (choices[i].value == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

int AppVolumeKeysSettingsModel::densityIndex() const {
    return indexOf(densityChoices(), feature_.density());
}

void AppVolumeKeysSettingsModel::chooseDensity(int index) {
    const auto choices = densityChoices();
    if (index >= 0 && index < choices.size()) {
        feature_.setDensity(choices[index].value);
    }
}

int AppVolumeKeysSettingsModel::stepIndex() const {
    return indexOf(stepChoices(), feature_.step());
}

void AppVolumeKeysSettingsModel::chooseStep(int index) {
    const auto choices = stepChoices();
    if (index >= 0 && index < choices.size()) {
        feature_.setStep(choices[index].value);
    }
}

std::optional<QString> AppVolumeKeysSettingsModel::hotKeyLabel(AppVolumeHotKeyAction action) const {
    const auto& combos = feature_.actionCombos();
    const auto combo = combos.find(action);
    if (combo == combos.end()) {
        return std::nullopt;
    }
    return feature_.label(combo->second);
}

HotKeyStatus AppVolumeKeysSettingsModel::hotKeyStatus(AppVolumeHotKeyAction action) const {
    const auto& statuses = feature_.actionStatuses();
    const auto status = statuses.find(action);
    return status == statuses.end() ? HotKeyStatus::none() : status->second;
}

std::optional<QString> AppVolumeKeysSettingsModel::ownUse(const HotKeyCombo& combo,
                                                          AppVolumeHotKeyAction action) const {
    return ownHotKeys_->use(combo, hotKeyID(action));
}

HotKeyStatus AppVolumeKeysSettingsModel::setHotKey(const std::optional<HotKeyCombo>& combo,
                                                   AppVolumeHotKeyAction action) {
    // One key does one thing: a key the program already has elsewhere is not taken over.
    if (combo && ownUse(*combo, action)) {
        return HotKeyStatus::occupied();
    }
    return feature_.setHotKey(combo, action);
}

} // namespace vellomira
