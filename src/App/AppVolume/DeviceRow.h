#pragma once

#include "App/AppVolume/SliderReading.h"
#include "Features/AppVolume/AppVolumeHotKey.h"
#include "Features/AppVolume/DeviceInfo.h"
#include "Features/AppVolume/OutputDevice.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vellomira {

// What a device row does; the panel content binds each action to the device and to the tab
// shown when it is called.
struct DeviceRowActions {
    std::function<void()> onSelect;
    std::function<void(float volume)> onVolume;
    std::function<void()> onMute;
    // Whole wheel steps over the volume slider (signed), each of the volume step setting.
    std::function<void(qint64 steps)> onWheel;
    std::function<void()> onHide;
    std::function<void()> onToggleInspector;
    std::function<void(double rate)> onSampleRate;
    std::function<void()> onCopyUID;
};

// One output or input device of the mixer panel as data, and every rule of what its row and
// inspector show. Equal over the data alone.
struct DeviceRow {
    AppVolumeDensity density = AppVolumeDensity::comfortable;
    OutputDevice device;
    bool isInput = false;
    std::optional<DeviceInfo> info;
    bool showsInspector = false;

    static const QString hideTitle;
    static const QString noVolumeNote;
    static const QString copyUIDTitle;
    static const QString exclusiveWarning;
    // What shows beside the chooser: the row above it already names the device, and the panel
    // has no room for the name twice.
    static const QString rateHeading;

    int verticalPadding() const;
    QString selectAccessibilityLabel() const;
    QString inspectorAccessibilityLabel() const;
    // Neither a volume nor a mute control: the note shows instead of the volume line.
    bool showsVolumeLine() const { return device.volume || device.isMuted; }
    bool muteEnabled() const { return device.isMuted.has_value(); }
    bool isMuted() const { return device.isMuted.value_or(false); }
    QString muteSymbol() const;
    QString muteAccessibilityLabel() const;
    bool sliderEnabled() const { return device.volume.has_value(); }
    double sliderValue() const { return device.volume ? double(*device.volume) : 0.0; }
    double sliderOpacity() const { return isMuted() ? 0.5 : 1.0; }
    QString volumeAccessibilityLabel() const;
    // The volume as a whole percent, or the note where the device has none.
    SliderReading volumeAccessibilityValue() const;

    // The inspector shows only once the device's details have arrived.
    bool showsInspectorContent() const { return showsInspector && info.has_value(); }
    QString connectionText() const;
    bool showsRateChooser() const { return info && info->sampleRate.has_value(); }
    // The available rates with the current one, each once, ascending.
    std::vector<double> rateEntries() const;
    // "Frecuencia de muestreo de Auriculares": the chooser's name for assistive technology.
    QString rateTitle() const;
    // Only a device with another rate to choose gets the chooser; one whose rate the server
    // alone picks (every device of a Pulse server) shows it as the line below.
    bool rateIsChangeable() const { return showsRateChooser() && rateEntries().size() > 1; }
    // "Frecuencia de muestreo: 48 kHz".
    QString rateLine() const;
    QString copyAccessibilityLabel() const;
    bool showsExclusiveWarning() const { return info && info->isExclusive; }

    friend bool operator==(const DeviceRow&, const DeviceRow&) = default;
};

} // namespace vellomira
