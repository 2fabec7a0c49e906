#pragma once

#include "App/AppVolume/SliderReading.h"
#include "Features/AppVolume/AppAudioRow.h"
#include "Features/AppVolume/AppVolumeHotKey.h"
#include "Features/AppVolume/AppVolumeLevel.h"
#include "Features/AppVolume/UserEqualizerPresets.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace vellomira {

// One entry of an application row's output menu.
struct OutputChoice {
    QString uid;
    QString name;

    friend bool operator==(const OutputChoice&, const OutputChoice&) = default;
};

// What an application row does, each action bound to its application by the panel content.
struct VolumeRowActions {
    std::function<void(int percent)> onPercent;
    std::function<void()> onReset;
    std::function<void(int boost)> onBoost;
    // Empty when the application cannot be ignored (it has no bundle identifier).
    std::function<void()> onIgnore;
    // Whole wheel steps, signed, as many as the wheel gave.
    std::function<void(qint64 steps)> onWheel;
    std::function<void()> onMute;
    std::function<void(const QStringList& uids)> onOutputs;
    std::function<void(const QString& uid)> onToggleOutput;
    std::function<void(const QList<int>& bands)> onBands;
    std::function<void(int index, int gain)> onBand;
    std::function<void(const QString& name, const QList<int>& bands)> onSavePreset;
    std::function<bool(const QString& name, const QString& newName)> onRenamePreset;
    std::function<void(const QString& name)> onDeletePreset;
    std::function<void()> onToggleEqualizer;
};

// One application row of the mixer panel as data, and every rule of what it shows. Two rows
// are equal over their data alone: a new icon alone does not redraw a row.
struct VolumeRow {
    AppVolumeDensity density = AppVolumeDensity::comfortable;
    AppAudioRow row;
    AppVolumeLevel level = AppVolumeLevel::normal();
    // Image file bytes; empty means the generic icon.
    QByteArray icon;
    bool isSelected = false;
    bool isPlaying = false;
    std::vector<OutputChoice> devices;
    // The outputs it plays on, as the feature tells them (AppVolumeFeature::playedOutputs):
    // the level's own, or a device someone put it on; empty: the default output.
    QStringList outputs;
    UserEqualizerPresets userPresets;
    bool showsEqualizer = false;

    static const QString ignoreTitle;
    static const QString callTagTitle;
    static const QString echoWarning;
    static const QString defaultOutputTitle;

    int iconSide() const { return AppVolumeDensities::iconSize(density); }
    int verticalPadding() const { return AppVolumeDensities::rowPadding(density); }
    bool canIgnore() const { return row.bundleID.has_value(); }

    // Silent or muted applications look dimmed.
    bool nameIsPrimary() const { return isPlaying && !level.isMuted(); }
    bool showsCallTag() const { return row.isCallApp(); }
    bool showsEchoWarning() const { return row.isCallApp() && !level.isNeutral(); }
    // "Silenciada", or the effective percent, a no-break space and "%".
    QString levelText() const;

    QString muteSymbol() const;
    QString muteAccessibilityLabel() const;
    bool sliderIsGrey() const { return level.isNeutral() || level.isMuted(); }
    double sliderOpacity() const { return level.isMuted() ? 0.5 : 1.0; }
    QString volumeAccessibilityLabel() const;
    // The effective percent, over the range the slider spans at the row's boost.
    SliderReading volumeAccessibilityValue() const;

    bool usesDefaultOutput() const { return outputs.isEmpty(); }
    bool isOutputChosen(const QString& uid) const { return outputs.contains(uid); }
    QString outputAccessibilityLabel() const;
    QString outputAccessibilityValue() const;

    bool equalizerIsFlat() const;
    QString equalizerAccessibilityLabel() const;
    QString equalizerAccessibilityValue() const;

    QString boostTitle() const;
    // "1x" to "4x", for the factors 1 to 4.
    static QString boostEntry(int factor);

    // The slider's value as the percent it sets: halves away from zero.
    static int roundedPercent(double value);

    friend bool operator==(const VolumeRow& a, const VolumeRow& b) {
        return a.density == b.density && a.row == b.row && a.level == b.level &&
               a.isSelected == b.isSelected && a.isPlaying == b.isPlaying &&
               a.devices == b.devices && a.outputs == b.outputs && a.userPresets == b.userPresets &&
               a.showsEqualizer == b.showsEqualizer;
    }
};

} // namespace vellomira
