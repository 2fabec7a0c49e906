#pragma once

#include <QString>

namespace vellomira {

// What a slider of the mixer tells assistive technologies of its value: the words the panel
// uses for it, and the same value as a number in the unit the panel shows, with the range that
// unit spans. A slider may count its own steps in another unit (a row's slider moves the percent
// before the boost, a device's slider counts tenths of a percent): a screen reader that can take
// only numbers then still hears what the panel shows.
struct SliderReading {
    // "40 por ciento", "+5 dB".
    QString text;
    double current = 0;
    double minimum = 0;
    double maximum = 0;

    friend bool operator==(const SliderReading&, const SliderReading&) = default;
};

} // namespace vellomira
