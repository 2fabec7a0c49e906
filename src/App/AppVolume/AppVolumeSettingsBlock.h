#pragma once

#include "App/ClipboardHistory/PanelIcons.h"

#include <QWidget>

namespace vellomira {

class AppVolumeFeature;
class AppVolumeKeysView;
class HiddenDevicesView;
class HotKeys;
class IgnoredAppsView;
class OutputPriorityView;
class OwnHotKeys;

// The mixer's four settings views, one below the other, in its row of the features page. Each
// follows what the feature publishes by itself, so the block is right whether the page keeps it
// or makes it again.
class AppVolumeSettingsBlock final : public QWidget {
    Q_OBJECT

public:
    AppVolumeSettingsBlock(AppVolumeFeature& feature, HotKeys* hotKeys,
                           const OwnHotKeys* ownHotKeys, const PanelIcons& icons,
                           QWidget* parent = nullptr);

    AppVolumeKeysView* keys() const { return keys_; }
    OutputPriorityView* priority() const { return priority_; }
    IgnoredAppsView* ignoredApps() const { return ignoredApps_; }
    HiddenDevicesView* hiddenDevices() const { return hiddenDevices_; }

private:
    AppVolumeKeysView* keys_ = nullptr;
    OutputPriorityView* priority_ = nullptr;
    IgnoredAppsView* ignoredApps_ = nullptr;
    HiddenDevicesView* hiddenDevices_ = nullptr;
};

} // namespace vellomira
