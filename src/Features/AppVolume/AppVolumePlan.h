#pragma once

#include "Features/AppVolume/AppAudioRow.h"
#include "Features/AppVolume/AppVolumeLevels.h"
#include "Features/AppVolume/OutputDevice.h"

#include <QStringList>
#include <vector>

namespace vellomira {

// Which applications need an audio tap, and where each tap plays.
namespace AppVolumePlan {

// The rows whose level is not neutral, in the given order.
std::vector<AppAudioRow> targets(const std::vector<AppAudioRow>& rows,
                                 const AppVolumeLevels& levels);

// The level's outputs that some device carries, those in `chosen` first and in its order (the
// order the user picked them in: a tap that rests keeps only the first), then the others in the
// level's order; empty sends the tap to the default output.
QStringList outputs(const AppVolumeLevel& level, const std::vector<OutputDevice>& devices,
                    const QStringList& chosen = {});

} // namespace AppVolumePlan

} // namespace vellomira
