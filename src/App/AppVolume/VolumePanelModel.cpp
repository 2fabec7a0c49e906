#include "App/AppVolume/VolumePanelModel.h"

#include "Platform/AppVolume/AppVolumeFeature.h"

#include <QThread>
#include <array>

namespace vellomira {

namespace {

// The percent of one keyboard step, by the step's case order: coarse, normal, fine, extra fine.
constexpr std::array<int, 4> decreases = {-10, -5, -2, -1};
constexpr std::array<int, 4> increases = {10, 5, 2, 1};

std::size_t stepIndex(AppVolumeStep step) {
    switch (step) {
    case AppVolumeStep::coarse:
        return 0;
    case AppVolumeStep::normal:
        return 1;
    case AppVolumeStep::fine:
        return 2;
    case AppVolumeStep::extraFine:
        return 3;
    }
    return 1;
}

} // namespace

VolumePanelModel::VolumePanelModel(AppVolumeFeature& feature, QObject* parent)
    : QObject(parent), feature_(feature) {
    list_.update(feature_.listRows());
    // The rows follow the mixer's for the model's whole life, the panel open or not.
    connect(&feature_, &AppVolumeFeature::listRowsChanged, this, [this] {
        Q_ASSERT(QThread::currentThread() == thread());
        AppVolumeList updated = list_;
        updated.update(feature_.listRows());
        setList(std::move(updated));
    });
}

void VolumePanelModel::setList(AppVolumeList list) {
    if (list_ == list) {
        return;
    }
    list_ = std::move(list);
    Q_EMIT listChanged();
}

void VolumePanelModel::setEqualizerID(const std::optional<QString>& appID) {
    if (equalizerID_ != appID) {
        equalizerID_ = appID;
        Q_EMIT equalizerIDChanged();
    }
}

void VolumePanelModel::setInspectorID(const std::optional<QString>& uid) {
    if (inspectorID_ != uid) {
        inspectorID_ = uid;
        Q_EMIT inspectorIDChanged();
    }
}

void VolumePanelModel::setShowsInputs(bool inputs) {
    if (showsInputs_ != inputs) {
        showsInputs_ = inputs;
        Q_EMIT showsInputsChanged();
    }
}

void VolumePanelModel::activate() {
    feature_.beginObserving();
    // Read after observing began: it may have refreshed the rows.
    setList(AppVolumeList(feature_.listRows()));
    setEqualizerID(std::nullopt);
    setShowsInputs(false);
    setInspectorID(std::nullopt);
}

void VolumePanelModel::perform(AppVolumeCommand command) {
    const std::optional<QString> selected = list_.selectedID();
    switch (command) {
    case AppVolumeCommand::selectPrevious:
    case AppVolumeCommand::selectNext: {
        AppVolumeList moved = list_;
        moved.move(command == AppVolumeCommand::selectPrevious ? AppVolumeList::Step::previous
                                                               : AppVolumeList::Step::next);
        setList(std::move(moved));
        return;
    }
    case AppVolumeCommand::decrease:
    case AppVolumeCommand::increase:
        if (selected) {
            const std::size_t index = stepIndex(feature_.step());
            feature_.adjust(command == AppVolumeCommand::decrease ? decreases[index]
                                                                  : increases[index],
                            *selected);
        }
        return;
    case AppVolumeCommand::toggleMute:
        if (selected) {
            feature_.toggleMute(*selected);
        }
        return;
    case AppVolumeCommand::switchTab:
        switchTab();
        return;
    case AppVolumeCommand::close:
        onClose();
        return;
    }
}

void VolumePanelModel::switchTab() {
    setShowsInputs(!showsInputs_);
    setInspectorID(std::nullopt);
    feature_.inspect(std::nullopt);
}

void VolumePanelModel::chooseInputs(bool inputs) {
    if (inputs != showsInputs_) {
        switchTab();
    }
}

void VolumePanelModel::toggleInspector(const QString& uid) {
    setInspectorID(inspectorID_ == uid ? std::nullopt : std::optional<QString>(uid));
    feature_.inspect(inspectorID_);
}

void VolumePanelModel::toggleEqualizer(const QString& appID) {
    setEqualizerID(equalizerID_ == appID ? std::nullopt : std::optional<QString>(appID));
}

void VolumePanelModel::openPrivacySettings() {
    if (privacySettings) {
        privacySettings();
    }
}

} // namespace vellomira
