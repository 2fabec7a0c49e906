#include "Features/AppVolume/DeviceInfo.h"

#include <array>
#include <charconv>
#include <utility>

namespace vellomira {

namespace {

constexpr std::uint32_t fourCharacterCode(const char (&text)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

} // namespace

QString DeviceInfo::transportName(std::uint32_t transport) {
    // Every listed code is ASCII, so comparing the code itself is comparing its characters.
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 10> names = {{
        {fourCharacterCode("bltn"), "Integrado"},
        {fourCharacterCode("usb "), "USB"},
        {fourCharacterCode("blue"), "Bluetooth"},
        {fourCharacterCode("blea"), "Bluetooth"},
        {fourCharacterCode("hdmi"), "HDMI"},
        {fourCharacterCode("dprt"), "DisplayPort"},
        {fourCharacterCode("airp"), "AirPlay"},
        {fourCharacterCode("thun"), "Thunderbolt"},
        {fourCharacterCode("virt"), "Virtual"},
        {fourCharacterCode("grup"), "Agregado"},
    }};
    for (const auto& [code, name] : names) {
        if (code == transport) {
            return QString::fromLatin1(name);
        }
    }
    return QStringLiteral("Otro");
}

QString DeviceInfo::rateText(double sampleRate) {
    // to_chars rounds the exact binary value to nearest, as "%.1f" does, and never follows
    // the process locale's decimal separator.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, sampleRate / 1000,
                                   std::chars_format::fixed, 1)
                         .ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (text.endsWith(QStringLiteral(".0"))) {
        text.chop(2);
    } else {
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return text + QStringLiteral(" kHz");
}

} // namespace vellomira
