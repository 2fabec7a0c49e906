#pragma once

#include "Features/AppVolume/BiquadCoefficients.h"

#include <QList>
#include <array>
#include <cstddef>

namespace vellomira {

// The ten-band graphic equaliser: its bands, its gain range and the coefficient bank that the
// real-time block reads.
namespace AppVolumeEqualizer {

inline constexpr std::size_t bandCount = 10;
inline constexpr std::array<double, bandCount> frequencies = {31,   62,   125,  250,  500,
                                                              1000, 2000, 4000, 8000, 16000};
inline constexpr int minimumGain = -12;
inline constexpr int maximumGain = 12;
// One flag, then b0, b1, b2, a1, a2 for every band.
inline constexpr std::size_t bankStride = bandCount * 5 + 1;
inline constexpr std::size_t bankCount = 4;
// Two channels, two state values per band.
inline constexpr std::size_t stateCount = bandCount * 4;

using Bank = std::array<double, bankStride>;

// Ten zeros: the neutral gain list.
QList<int> flat();

// Exactly ten gains: missing ones 0, extra ones dropped, each clamped to the range.
QList<int> normalized(const QList<int>& gains);

// A peaking section (Q = 1.4) with `gainDB` at `frequency`; the identity when the gain is 0
// or the frequency is not below 0.45 times the sample rate.
BiquadCoefficients peak(double gainDB, double frequency, double sampleRate);

// Element 0 is 1 when any normalised gain is not 0 (the block then runs the cascade), else 0;
// then the sections of the ten bands in frequency order.
Bank bank(const QList<int>& gains, double sampleRate);

} // namespace AppVolumeEqualizer

} // namespace vellomira
