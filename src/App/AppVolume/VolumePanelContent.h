#pragma once

#include "App/AppVolume/DeviceRow.h"
#include "App/AppVolume/VolumeRow.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vellomira {

class AppVolumeFeature;
class Pasteboard;
class VolumePanelModel;

// What the mixer panel shows from the mixer's and the panel model's state: which parts show
// in each state, the texts, and the rows with the actions they are wired to.
namespace VolumePanelContent {

inline constexpr double width = 360;
inline constexpr double emptyHeight = 120;
inline constexpr double inset = 16;
inline constexpr double cornerRadius = 20;

extern const QString title;
extern const QString deniedNotice;
extern const QString privacyButton;
extern const QString explanationTitle;
extern const QString explanationBody;
extern const QStringList explanationPoints;
extern const QString explanationNote;
extern const QString declineTitle;
extern const QString acceptTitle;
extern const QString devicePickerTitle;
extern const QString outputsTitle;
extern const QString inputsTitle;
extern const QString noOutputs;
extern const QString noInputs;
extern const QString emptyTitle;
extern const QString emptyDetail;
extern const QString openAppTitle;
// The mixer runs but the sound server is gone; the features page shows the same line.
extern const QString serverLost;

// The parts of the panel in the mixer's current state, top to bottom.
struct Sections {
    // Changes are kept but reach no application until the server is back.
    bool showsServerLost = false;
    bool showsDeniedNotice = false;
    // The explanation replaces the devices and the applications while it shows.
    bool showsExplanation = false;
    // Present, or not shown at all: no output and no input devices.
    bool showsDeviceSection = false;
    // The shown tab's list is empty: its line stands instead of rows.
    std::optional<QString> deviceEmptyLine;
    bool showsEmptyState = false;
    std::optional<QString> failure;

    friend bool operator==(const Sections&, const Sections&) = default;
};

Sections sections(const AppVolumeFeature& feature, const VolumePanelModel& model);

// The application rows in list order. Icons are asked of the mixer, which keeps them.
std::vector<VolumeRow> rows(AppVolumeFeature& feature, const VolumePanelModel& model);
VolumeRow row(AppVolumeFeature& feature, const VolumePanelModel& model, const AppAudioRow& app);
VolumeRowActions rowActions(AppVolumeFeature& feature, VolumePanelModel& model,
                            const AppAudioRow& app);
// Rows that keep their widget also out of view: the keyboard's selection (scrolled to), the
// row whose equaliser is open, and a call application's row, taller than a plain one.
bool keepsWidget(const VolumePanelModel& model, const AppAudioRow& app);
// The percent change of `steps` wheel steps at `percentPerStep`, held within what a level
// change takes instead of overflowing.
int wheelDelta(qint64 steps, int percentPerStep);

// The rows of the device tab shown.
std::vector<DeviceRow> deviceRows(const AppVolumeFeature& feature, const VolumePanelModel& model);
// "Copiar UID" leaves the UID alone on `pasteboard`.
DeviceRowActions deviceActions(AppVolumeFeature& feature, VolumePanelModel& model,
                               const OutputDevice& device, Pasteboard* pasteboard);

} // namespace VolumePanelContent

} // namespace vellomira
