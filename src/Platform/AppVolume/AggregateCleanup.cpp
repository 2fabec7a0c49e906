#include "Platform/AppVolume/AggregateCleanup.h"

#include "Features/AppVolume/AppVolumeCleanup.h"
#include "Host/AudioSystem.h"

namespace vellomira::AggregateCleanup {

void destroyLeftovers(AudioSystem& audio) {
    std::vector<AppVolumeCleanup::DeviceName> named;
    for (const auto& device : audio.aggregateDevices()) {
        named.push_back(AppVolumeCleanup::DeviceName{device.id, device.name});
    }
    for (const std::uint32_t id : AppVolumeCleanup::leftovers(named)) {
        audio.destroyAggregateDevice(id);
    }
}

} // namespace vellomira::AggregateCleanup
