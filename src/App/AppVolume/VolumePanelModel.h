#pragma once

#include "Features/AppVolume/AppVolumeKeymap.h"
#include "Features/AppVolume/AppVolumeList.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vellomira {

class AppVolumeFeature;

// The mixer panel's own state, beside the mixer's: the application rows with the keyboard
// selection, the one unfolded equaliser, whether the device section shows inputs, and the one
// open device inspector. It runs the panel's keyboard commands. One per program, made with the
// panel's controller. Main thread only.
class VolumePanelModel final : public QObject {
    Q_OBJECT

public:
    explicit VolumePanelModel(AppVolumeFeature& feature, QObject* parent = nullptr);

    AppVolumeFeature& feature() const { return feature_; }
    const AppVolumeList& list() const { return list_; }
    const std::optional<QString>& equalizerID() const { return equalizerID_; }
    bool showsInputs() const { return showsInputs_; }
    const std::optional<QString>& inspectorID() const { return inspectorID_; }

    // Set by the controller: closes the panel; closes it and opens the mixer's settings.
    std::function<void()> onClose = [] {};
    std::function<void()> onOpenSettings = [] {};
    // Opens the desktop's privacy settings for audio capture; absent where the desktop has no
    // such page, and then the panel offers no button for it.
    std::function<void()> privacySettings;

    // Every opening starts from here: observing, no selection, equalisers folded, outputs shown,
    // no inspector.
    void activate();
    void perform(AppVolumeCommand command);
    void toggleInspector(const QString& uid);
    // The device tab picker: choosing the other tab switches as the Tab key does; choosing the
    // shown one does nothing.
    void chooseInputs(bool inputs);
    // Opens this row's equaliser (closing any other), or closes it when it is the open one.
    void toggleEqualizer(const QString& appID);
    void setEqualizerID(const std::optional<QString>& appID);
    void setInspectorID(const std::optional<QString>& uid);
    bool canOpenPrivacySettings() const { return static_cast<bool>(privacySettings); }
    void openPrivacySettings();

Q_SIGNALS:
    void listChanged();
    void equalizerIDChanged();
    void showsInputsChanged();
    void inspectorIDChanged();

private:
    void setList(AppVolumeList list);
    void setShowsInputs(bool inputs);
    void switchTab();

    AppVolumeFeature& feature_;
    AppVolumeList list_;
    std::optional<QString> equalizerID_;
    bool showsInputs_ = false;
    std::optional<QString> inspectorID_;
};

} // namespace vellomira
