#include "App/FeaturesPageModel.h"

#include "App/AppVolume/VolumePanelContent.h"

namespace vellomira {

const QString FeaturesPageModel::bannerTitle = QStringLiteral("Hace falta una sesión X11");
const QString FeaturesPageModel::footer = QStringLiteral(
    "Puedes cerrar esta ventana. Vellomira seguirá funcionando en la bandeja del sistema.");
const QString FeaturesPageModel::emptyText =
    QStringLiteral("No hay utilidades disponibles en esta categoría.");
const QString FeaturesPageModel::failureText =
    QStringLiteral("No pudimos cambiar esta opción. Sal de Vellomira y vuelve a abrirlo.");
const QString FeaturesPageModel::unsavedText =
    QStringLiteral("Los últimos cambios no se han podido guardar en el disco. Vellomira lo "
                   "intentará de nuevo al activarla y al salir.");
const QString FeaturesPageModel::helpTitle = QStringLiteral("Más información");
const QString FeaturesPageModel::cancelCutTitle = QStringLiteral("Cancelar movimiento");
const QString FeaturesPageModel::openPanelTitle = QStringLiteral("Abrir panel");

QList<FeaturesPageModel::Row> FeaturesPageModel::rows() const {
    QList<Row> rows;
    for (const FeaturePresentation& presentation : model_.visibleFeatures()) {
        Row row;
        row.presentation = presentation;
        row.isSwitchOn = model_.preferences().isEnabled(presentation.id);
        row.unavailableReason = model_.unavailableReason(presentation.id);
        row.isSwitchEnabled = !row.unavailableReason;
        row.areOptionsEnabled = !row.unavailableReason;
        row.stateLine = stateLine(model_.featureState(presentation.id));
        if (presentation.id == AppModel::appVolumeID && model_.isMixerWaitingForServer()) {
            row.stateLine = {VolumePanelContent::serverLost, StateButton::none, {}};
        }
        row.optionBlock = optionBlock(presentation.id);
        row.hasUnsavedChanges = model_.unsavedFeatures().contains(presentation.id);
        row.helpAccessibilityLabel = helpTitle + QStringLiteral(": ") + presentation.title;
        rows.append(row);
    }
    return rows;
}

bool FeaturesPageModel::showsBanner() const {
    for (const FeaturePresentation& presentation : model_.visibleFeatures()) {
        if (model_.featureState(presentation.id) == FeatureState::requiresAccessibility) {
            return true;
        }
    }
    return false;
}

QString FeaturesPageModel::bannerText() {
    // Linux has no permission to grant: only an X11 session lets a program drive other windows.
    return QStringLiteral("Hay utilidades activadas que no funcionan en esta sesión: necesitan una "
                          "sesión X11 para manejar otras ventanas.");
}

FeaturesPageModel::StateLine FeaturesPageModel::stateLine(std::optional<FeatureState> state) {
    switch (state.value_or(FeatureState::disabled)) {
    case FeatureState::disabled:
        return {QStringLiteral("Desactivado"), StateButton::none, {}};
    case FeatureState::requiresAccessibility:
        return {QStringLiteral("No disponible en esta sesión"), StateButton::none, {}};
    case FeatureState::running:
        return {QStringLiteral("Activo"), StateButton::none, {}};
    case FeatureState::failed:
        return {QStringLiteral("No se pudo activar"), StateButton::retry,
                QStringLiteral("Volver a intentar")};
    }
    return {};
}

FeaturesPageModel::OptionBlock FeaturesPageModel::optionBlock(const QString& featureID) {
    if (featureID == QStringLiteral("finder-cut")) {
        return OptionBlock::finderCut;
    }
    if (featureID == AppModel::finderKeysID) {
        return OptionBlock::finderKeys;
    }
    if (featureID == QStringLiteral("clipboard-history")) {
        return OptionBlock::clipboardHistory;
    }
    if (featureID == AppModel::appVolumeID) {
        return OptionBlock::appVolume;
    }
    return OptionBlock::none;
}

std::optional<FeaturesPageModel::FinderCutLine>
FeaturesPageModel::finderCutLine(FinderCutActivity activity) {
    switch (activity) {
    case FinderCutActivity::idle:
        return std::nullopt;
    case FinderCutActivity::preparing:
        return FinderCutLine{QStringLiteral("Preparando movimiento…"), QStringLiteral("clock")};
    case FinderCutActivity::ready:
        return FinderCutLine{QStringLiteral("Movimiento preparado"),
                             QStringLiteral("checkmark.circle")};
    }
    return std::nullopt;
}

QString FeaturesPageModel::finderKeyLabel(FinderKey key) {
    switch (key) {
    case FinderKey::enter:
        return QStringLiteral("Enter abre");
    case FinderKey::f2:
        return QStringLiteral("F2 renombra");
    case FinderKey::delete_:
        return QStringLiteral("Supr manda a la Papelera");
    }
    return {};
}

QStringList FeaturesPageModel::mixerKeyboardLines() {
    return {
        QStringLiteral("Con el panel abierto"),
        QStringLiteral("↑ ↓ para elegir una app"),
        QStringLiteral("← → para ajustar el volumen, según el paso que elijas"),
        QStringLiteral("M para silenciar o activar el sonido"),
        QStringLiteral("Ctrl+Tab para alternar entre salidas y entradas"),
        QStringLiteral("Tab y Shift+Tab para ir de un control a otro; Espacio lo usa"),
        QStringLiteral("Esc para cerrar el panel"),
        QStringLiteral("Doble clic en un control vuelve a 100 %"),
    };
}

QString FeaturesPageModel::mixerPrivacyText() {
    return QStringLiteral("Vellomira cambia el volumen de cada app en el servidor de sonido. Solo "
                          "cuando una app lleva ecualizador o suena por varias salidas, Vellomira "
                          "recibe su sonido, le aplica el nivel que elegiste y lo vuelve a "
                          "reproducir al instante.");
}

QStringList FeaturesPageModel::mixerPrivacyPromises() {
    return {QStringLiteral("No graba ni guarda sonido."),
            QStringLiteral("El sonido no sale de este ordenador."),
            QStringLiteral("Solo toca las apps a las que les cambias el volumen.")};
}

QStringList FeaturesPageModel::mixerPrivacyNotes() {
    return {
        QStringLiteral("Con todas las apps a 100 %, Vellomira no recibe ningún sonido. Solo guarda "
                       "en este ordenador el nivel de cada app."),
    };
}

bool FeaturesPageModel::showsOpenPanel() const {
    // Without a panel to open (onOpenAppVolume unset) the button would do nothing.
    return model_.featureState(AppModel::appVolumeID) == FeatureState::running &&
           static_cast<bool>(model_.onOpenAppVolume);
}

void FeaturesPageModel::pressStateButton(const QString& featureID) {
    switch (stateLine(model_.featureState(featureID)).button) {
    case StateButton::none:
        break;
    case StateButton::retry:
        retry(featureID);
        break;
    }
}

void FeaturesPageModel::openPanel() {
    if (model_.onOpenAppVolume) {
        model_.onOpenAppVolume();
    }
}

} // namespace vellomira
