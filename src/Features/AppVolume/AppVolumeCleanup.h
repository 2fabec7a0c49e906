#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace vellomira {

// The private aggregate devices the engine creates for its taps, and the ones left behind by
// an earlier run that it destroys at start.
namespace AppVolumeCleanup {

QString aggregateName();

struct DeviceName {
    std::uint32_t id = 0;
    QString name;
};

// The ids, in input order, of the devices named exactly `aggregateName()`.
std::vector<std::uint32_t> leftovers(const std::vector<DeviceName>& devices);

} // namespace AppVolumeCleanup

} // namespace vellomira
