#include "Features/AppVolume/AppVolumeEqualizer.h"

#include <algorithm>
#include <cmath>

namespace vellomira {

namespace {

constexpr double twoPi = 6.283185307179586;

// Above this share of the sample rate a peaking section is no longer well-formed (its centre
// nears Nyquist), so such bands stay flat.
constexpr double highestDesignableShare = 0.45;

bool designable(double frequency, double sampleRate) {
    return frequency < highestDesignableShare * sampleRate;
}

} // namespace

double BiquadCoefficients::gainDB(double frequency, double sampleRate) const {
    const double w = twoPi * frequency / sampleRate;
    const double numerator = std::hypot(b0 + b1 * std::cos(w) + b2 * std::cos(2 * w),
                                        b1 * std::sin(w) + b2 * std::sin(2 * w));
    const double denominator = std::hypot(1 + a1 * std::cos(w) + a2 * std::cos(2 * w),
                                          a1 * std::sin(w) + a2 * std::sin(2 * w));
    return 20 * std::log10(numerator / denominator);
}

namespace AppVolumeEqualizer {

QList<int> flat() {
    return QList<int>(bandCount, 0);
}

QList<int> normalized(const QList<int>& gains) {
    QList<int> result = flat();
    const auto given = std::min<qsizetype>(gains.size(), bandCount);
    for (qsizetype i = 0; i < given; ++i) {
        result[i] = std::clamp(gains[i], minimumGain, maximumGain);
    }
    return result;
}

BiquadCoefficients peak(double gainDB, double frequency, double sampleRate) {
    if (gainDB == 0 || !designable(frequency, sampleRate)) {
        return BiquadCoefficients::identity();
    }
    const double amplitude = std::pow(10.0, gainDB / 40);
    const double w0 = twoPi * frequency / sampleRate;
    const double alpha = std::sin(w0) / 2.8;
    const double a0 = 1 + alpha / amplitude;
    const double b1 = -2 * std::cos(w0) / a0;
    return BiquadCoefficients{
        .b0 = (1 + alpha * amplitude) / a0,
        .b1 = b1,
        .b2 = (1 - alpha * amplitude) / a0,
        .a1 = b1,
        .a2 = (1 - alpha / amplitude) / a0,
    };
}

Bank bank(const QList<int>& gains, double sampleRate) {
    const QList<int> g = normalized(gains);
    Bank result{};
    result[0] = std::any_of(g.begin(), g.end(), [](int gain) { return gain != 0; }) ? 1.0 : 0.0;
    for (std::size_t i = 0; i < bandCount; ++i) {
        const BiquadCoefficients section =
            peak(static_cast<double>(g[static_cast<qsizetype>(i)]), frequencies[i], sampleRate);
        const std::size_t at = 1 + 5 * i;
        result[at] = section.b0;
        result[at + 1] = section.b1;
        result[at + 2] = section.b2;
        result[at + 3] = section.a1;
        result[at + 4] = section.a2;
    }
    return result;
}

} // namespace AppVolumeEqualizer

} // namespace vellomira
