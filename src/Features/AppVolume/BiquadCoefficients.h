#pragma once

namespace vellomira {

// One second-order filter section, normalised so that a0 = 1:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadCoefficients {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    static constexpr BiquadCoefficients identity() { return {}; }

    // Magnitude response in dB at `frequency` for a signal sampled at `sampleRate` (both Hz).
    double gainDB(double frequency, double sampleRate) const;

    friend bool operator==(const BiquadCoefficients&, const BiquadCoefficients&) = default;
};

} // namespace vellomira
