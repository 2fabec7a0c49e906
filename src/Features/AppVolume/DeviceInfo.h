#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vellomira {

// The details the device inspector shows.
struct DeviceInfo {
    // Four-character code of the connection type, first character in the highest byte.
    std::uint32_t transport = 0;
    // Nominal rate in Hz; none when unknown.
    std::optional<double> sampleRate;
    std::vector<double> sampleRates;
    // Another process holds the device for exclusive use.
    bool isExclusive = false;

    // The Spanish label of a connection type; "Otro" for any code we do not name.
    static QString transportName(std::uint32_t transport);
    // "48 kHz", "44,1 kHz": one decimal, dropped when it is 0, with a decimal comma.
    static QString rateText(double sampleRate);

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

} // namespace vellomira
