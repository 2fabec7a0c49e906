#include "Features/AppVolume/OutputDevice.h"

#include "Features/AppVolume/DisplayOrder.h"

#include <algorithm>

namespace vellomira {

std::vector<OutputDevice> OutputDevice::visible(const std::vector<OutputDevice>& devices,
                                                const QSet<QString>& hidden) {
    std::vector<OutputDevice> result;
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(result),
                 [&](const OutputDevice& device) { return !hidden.contains(device.uid); });
    return result;
}

std::vector<OutputDevice> OutputDevice::ordered(std::vector<OutputDevice> devices) {
    DisplayOrder::sortByNameThenId(
        devices, [](const OutputDevice& device) -> const QString& { return device.name; },
        [](const OutputDevice& device) -> const QString& { return device.uid; });
    // Stable, so the default device keeps its place among names while moving to the front.
    std::stable_partition(devices.begin(), devices.end(),
                          [](const OutputDevice& device) { return device.isDefault; });
    return devices;
}

} // namespace vellomira
