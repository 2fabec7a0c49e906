#include "Features/AppVolume/AppVolumeCleanup.h"

namespace vellomira::AppVolumeCleanup {

QString aggregateName() {
    return QStringLiteral("Vellomira Volume Tap");
}

std::vector<std::uint32_t> leftovers(const std::vector<DeviceName>& devices) {
    const QString name = aggregateName();
    std::vector<std::uint32_t> result;
    for (const auto& device : devices) {
        if (device.name == name) {
            result.push_back(device.id);
        }
    }
    return result;
}

} // namespace vellomira::AppVolumeCleanup
