#include "App/AppVolume/AppVolumeSettingsBlock.h"

#include "App/AppVolume/AppVolumeKeysSettingsView.h"
#include "App/AppVolume/OutputPrioritySettingsView.h"
#include "App/AppVolume/RestoreListSettingsView.h"

#include <QVBoxLayout>

namespace vellomira {

AppVolumeSettingsBlock::AppVolumeSettingsBlock(AppVolumeFeature& feature, HotKeys* hotKeys,
                                               const OwnHotKeys* ownHotKeys,
                                               const PanelIcons& icons, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    keys_ = new AppVolumeKeysView(feature, hotKeys, ownHotKeys, icons, this);
    priority_ = new OutputPriorityView(feature, this);
    ignoredApps_ = new IgnoredAppsView(feature, this);
    hiddenDevices_ = new HiddenDevicesView(feature, this);
    column->addWidget(keys_);
    column->addWidget(priority_);
    column->addWidget(ignoredApps_);
    column->addWidget(hiddenDevices_);
}

} // namespace vellomira
