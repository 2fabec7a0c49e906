#pragma once

#include <QVersionNumber>

namespace vellomira::AppVolumeAvailability {

// Process taps exist from macOS 14.2 on; the patch number does not matter.
inline bool isAvailable(const QVersionNumber& version) {
    return version.majorVersion() > 14 ||
           (version.majorVersion() == 14 && version.minorVersion() >= 2);
}

} // namespace vellomira::AppVolumeAvailability
