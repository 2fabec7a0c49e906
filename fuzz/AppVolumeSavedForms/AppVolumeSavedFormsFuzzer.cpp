// Feeds arbitrary text to the readers of the mixer's saved forms (levels, user presets,
// output priority). Whatever reads must write a form that reads back the same.
#include "Features/AppVolume/AppVolumeLevels.h"
#include "Features/AppVolume/OutputPriority.h"
#include "Features/AppVolume/UserEqualizerPresets.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const vellomira::AppVolumeLevels levels(text);
    for (const auto& [id, level] : levels.byID()) {
        require(!level.isNeutral() && level.bands().size() == 10);
        require(level.percent() >= 0 && level.percent() <= 100);
        require(level.boost() >= 1 && level.boost() <= 4);
    }
    require(vellomira::AppVolumeLevels(levels.encoded()).byID() == levels.byID());

    const vellomira::UserEqualizerPresets presets(text);
    require(vellomira::UserEqualizerPresets(presets.encoded()) == presets);

    const vellomira::OutputPriority priority(text);
    require(vellomira::OutputPriority(priority.encoded()) == priority);
    return 0;
}
