#include "App/AppVolume/VolumePanelContent.h"

#include "App/AppVolume/VolumePanelModel.h"
#include "Host/Pasteboard.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vellomira::VolumePanelContent {

const QString title = QStringLiteral("Mezclador de volumen");
// The sound server, not a permission of the system, is what refuses here.
const QString deniedNotice =
    QStringLiteral("El servidor de sonido no deja recibir el audio de las apps");
const QString privacyButton = QStringLiteral("Abrir la configuración de privacidad");
// Nothing of the system is asked for: the features page says the mixer needs no permission.
const QString explanationTitle = QStringLiteral("Qué hace Vellomira con el sonido de tus apps");
const QString explanationBody = QStringLiteral(
    "Para cambiar el volumen de una app, Vellomira ajusta su sonido en el servidor de sonido del "
    "sistema (PulseAudio o PipeWire). Si le pones ecualizador o la haces sonar por varias "
    "salidas, Vellomira recibe su sonido, le aplica el nivel que elegiste y lo vuelve a "
    "reproducir al instante.");
const QStringList explanationPoints = {
    QStringLiteral("No graba ni guarda sonido."),
    QStringLiteral("El sonido no sale de este ordenador."),
    QStringLiteral("Solo toca las apps a las que les cambias el volumen."),
};
const QString explanationNote = QStringLiteral(
    "El sistema no te mostrará ningún aviso. Mientras una app lleve ecualizador o suene por "
    "varias salidas, su sonido pasa por Vellomira.");
const QString declineTitle = QStringLiteral("Ahora no");
const QString acceptTitle = QStringLiteral("Continuar");
const QString devicePickerTitle = QStringLiteral("Tipo de dispositivo");
const QString outputsTitle = QStringLiteral("Salidas");
const QString inputsTitle = QStringLiteral("Entradas");
const QString noOutputs = QStringLiteral("No hay salidas de audio.");
const QString noInputs = QStringLiteral("No hay entradas de audio.");
const QString emptyTitle = QStringLiteral("No hay apps para mostrar");
const QString emptyDetail =
    QStringLiteral("Las apps aparecen aquí cuando están abiertas o suenan. Las que ignoraste "
                   "están en la página del mezclador.");
const QString openAppTitle = QStringLiteral("Abrir Vellomira…");
const QString serverLost =
    QStringLiteral("Sin servidor de sonido. Vellomira volverá a conectarse sola cuando vuelva.");

namespace {

// The percent of one wheel step, by the step setting.
int percentPerWheelStep(AppVolumeStep step) {
    return AppVolumeSteps::percent(step);
}

} // namespace

Sections sections(const AppVolumeFeature& feature, const VolumePanelModel& model) {
    Sections result;
    result.showsServerLost = feature.isRunning() && !feature.isServerConnected();
    const AppVolumePermission::State::Kind state = feature.permission().state().kind();
    result.showsDeniedNotice = state == AppVolumePermission::State::Kind::denied;
    result.showsExplanation = state == AppVolumePermission::State::Kind::explaining;
    if (!result.showsExplanation) {
        result.showsDeviceSection =
            !feature.outputDevices().empty() || !feature.inputDevices().empty();
        if (result.showsDeviceSection) {
            const bool inputs = model.showsInputs();
            if ((inputs ? feature.inputDevices() : feature.outputDevices()).empty()) {
                result.deviceEmptyLine = inputs ? noInputs : noOutputs;
            }
        }
        result.showsEmptyState = model.list().rows().empty();
    }
    result.failure = feature.footerMessage();
    return result;
}

VolumeRow row(AppVolumeFeature& feature, const VolumePanelModel& model, const AppAudioRow& app) {
    VolumeRow row;
    row.density = feature.density();
    row.row = app;
    row.level = feature.level(app.id);
    row.icon = feature.icon(app);
    row.isSelected = model.list().selectedID() == app.id;
    row.isPlaying = feature.playingIDs().contains(app.id);
    // Always the outputs, whichever device tab shows.
    for (const OutputDevice& device : feature.outputDevices()) {
        row.devices.push_back({device.uid, device.name});
    }
    row.outputs = feature.playedOutputs(app.id);
    row.userPresets = feature.userPresets();
    row.showsEqualizer = model.equalizerID() == app.id;
    return row;
}

std::vector<VolumeRow> rows(AppVolumeFeature& feature, const VolumePanelModel& model) {
    std::vector<VolumeRow> result;
    result.reserve(model.list().rows().size());
    for (const AppAudioRow& app : model.list().rows()) {
        result.push_back(row(feature, model, app));
    }
    return result;
}

bool keepsWidget(const VolumePanelModel& model, const AppAudioRow& app) {
    return model.list().selectedID() == app.id || model.equalizerID() == app.id || app.isCallApp();
}

int wheelDelta(qint64 steps, int percentPerStep) {
    const qint64 limit = std::numeric_limits<int>::max() / std::max(1, std::abs(percentPerStep));
    return static_cast<int>(std::clamp(steps, -limit, limit) * percentPerStep);
}

VolumeRowActions rowActions(AppVolumeFeature& feature, VolumePanelModel& model,
                            const AppAudioRow& app) {
    // The actions outlive neither: the feature and the model live as long as the panel.
    AppVolumeFeature* mixer = &feature;
    VolumePanelModel* panel = &model;
    const QString id = app.id;
    VolumeRowActions actions;
    actions.onPercent = [mixer, id](int percent) { mixer->setPercent(percent, id); };
    actions.onReset = [mixer, id] { mixer->setPercent(100, id); };
    actions.onBoost = [mixer, id](int boost) { mixer->setBoost(boost, id); };
    if (app.bundleID) {
        actions.onIgnore = [mixer, app] { mixer->ignore(app); };
    }
    actions.onWheel = [mixer, id](qint64 steps) {
        // The step setting at the moment of the wheel, not when the row was made.
        mixer->adjust(wheelDelta(steps, percentPerWheelStep(mixer->step())), id);
    };
    actions.onMute = [mixer, id] { mixer->toggleMute(id); };
    actions.onOutputs = [mixer, id](const QStringList& uids) { mixer->setOutputs(uids, id); };
    actions.onToggleOutput = [mixer, id](const QString& uid) { mixer->toggleOutput(uid, id); };
    actions.onBands = [mixer, id](const QList<int>& bands) { mixer->setBands(bands, id); };
    actions.onBand = [mixer, id](int index, int gain) { mixer->setBand(index, gain, id); };
    actions.onSavePreset = [mixer](const QString& name, const QList<int>& bands) {
        mixer->saveUserPreset(name, bands);
    };
    actions.onRenamePreset = [mixer](const QString& name, const QString& newName) {
        return mixer->renameUserPreset(name, newName);
    };
    actions.onDeletePreset = [mixer](const QString& name) { mixer->deleteUserPreset(name); };
    actions.onToggleEqualizer = [panel, id] { panel->toggleEqualizer(id); };
    return actions;
}

std::vector<DeviceRow> deviceRows(const AppVolumeFeature& feature, const VolumePanelModel& model) {
    const bool inputs = model.showsInputs();
    const std::vector<OutputDevice>& devices =
        inputs ? feature.inputDevices() : feature.outputDevices();
    std::vector<DeviceRow> result;
    result.reserve(devices.size());
    for (const OutputDevice& device : devices) {
        DeviceRow row;
        row.density = feature.density();
        row.device = device;
        row.isInput = inputs;
        if (const auto info = feature.deviceInfo().constFind(device.uid);
            info != feature.deviceInfo().cend()) {
            row.info = *info;
        }
        row.showsInspector = model.inspectorID() == device.uid;
        result.push_back(std::move(row));
    }
    return result;
}

DeviceRowActions deviceActions(AppVolumeFeature& feature, VolumePanelModel& model,
                               const OutputDevice& device, Pasteboard* pasteboard) {
    AppVolumeFeature* mixer = &feature;
    VolumePanelModel* panel = &model;
    const QString uid = device.uid;
    DeviceRowActions actions;
    // Each reads the tab shown when it is called.
    actions.onSelect = [mixer, panel, uid] {
        if (panel->showsInputs()) {
            mixer->makeDefaultInput(uid);
        } else {
            mixer->makeDefaultOutput(uid);
        }
    };
    actions.onVolume = [mixer, panel, uid](float volume) {
        if (panel->showsInputs()) {
            mixer->setInputVolume(volume, uid);
        } else {
            mixer->setOutputVolume(volume, uid);
        }
    };
    actions.onMute = [mixer, panel, uid] {
        if (panel->showsInputs()) {
            mixer->toggleInputMute(uid);
        } else {
            mixer->toggleOutputMute(uid);
        }
    };
    actions.onWheel = [mixer, panel, uid](qint64 steps) {
        // From the volume the device has when the wheel turns, by the step setting of then.
        const bool inputs = panel->showsInputs();
        const std::vector<OutputDevice>& devices =
            inputs ? mixer->inputDevices() : mixer->outputDevices();
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const OutputDevice& d) { return d.uid == uid; });
        if (found == devices.end() || !found->volume) {
            return;
        }
        const int percent = static_cast<int>(std::lround(double(*found->volume) * 100.0));
        const int wanted =
            std::clamp(qint64(percent) + wheelDelta(steps, percentPerWheelStep(mixer->step())),
                       qint64(0), qint64(100));
        const float volume = float(wanted) / 100.0f;
        if (inputs) {
            mixer->setInputVolume(volume, uid);
        } else {
            mixer->setOutputVolume(volume, uid);
        }
    };
    actions.onHide = [mixer, uid] { mixer->hideDevice(uid); };
    actions.onToggleInspector = [panel, uid] { panel->toggleInspector(uid); };
    actions.onSampleRate = [mixer, uid](double rate) { mixer->setSampleRate(rate, uid); };
    actions.onCopyUID = [pasteboard, uid] {
        if (pasteboard == nullptr) {
            return;
        }
        pasteboard->clearContents();
        pasteboard->writeItems(
            {{Pasteboard::Representation{QStringLiteral("public.utf8-plain-text"), uid.toUtf8()}}});
    };
    return actions;
}

} // namespace vellomira::VolumePanelContent
