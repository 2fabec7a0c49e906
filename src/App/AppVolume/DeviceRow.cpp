#include "App/AppVolume/DeviceRow.h"

#include <algorithm>
#include <cmath>

namespace vellomira {

const QString DeviceRow::hideTitle = QStringLiteral("Ocultar dispositivo");
const QString DeviceRow::noVolumeNote =
    QStringLiteral("Este dispositivo no permite cambiar el volumen.");
const QString DeviceRow::copyUIDTitle = QStringLiteral("Copiar UID");
const QString DeviceRow::rateHeading = QStringLiteral("Frecuencia de muestreo");
const QString DeviceRow::exclusiveWarning =
    QStringLiteral("Otra app tiene este dispositivo en uso exclusivo.");

int DeviceRow::verticalPadding() const {
    // Tighter than the application rows'.
    switch (density) {
    case AppVolumeDensity::compact:
        return 1;
    case AppVolumeDensity::comfortable:
        return 4;
    case AppVolumeDensity::spacious:
        return 7;
    }
    return 4;
}

QString DeviceRow::selectAccessibilityLabel() const {
    return (isInput ? QStringLiteral("Usar %1 como entrada predeterminada")
                    : QStringLiteral("Usar %1 como salida predeterminada"))
        .arg(device.name);
}

QString DeviceRow::inspectorAccessibilityLabel() const {
    return QStringLiteral("Información de %1").arg(device.name);
}

QString DeviceRow::muteSymbol() const {
    return isMuted() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}

QString DeviceRow::muteAccessibilityLabel() const {
    return (isMuted() ? QStringLiteral("Activar sonido de %1") : QStringLiteral("Silenciar %1"))
        .arg(device.name);
}

QString DeviceRow::volumeAccessibilityLabel() const {
    return QStringLiteral("Volumen de %1").arg(device.name);
}

SliderReading DeviceRow::volumeAccessibilityValue() const {
    if (!device.volume) {
        return {noVolumeNote, 0.0, 0.0, 100.0};
    }
    const double percent = std::round(double(*device.volume) * 100);
    return {QStringLiteral("%1 por ciento").arg(qint64(percent)), percent, 0.0, 100.0};
}

QString DeviceRow::connectionText() const {
    return QStringLiteral("Conexión: ") + DeviceInfo::transportName(info ? info->transport : 0);
}

std::vector<double> DeviceRow::rateEntries() const {
    if (!info) {
        return {};
    }
    std::vector<double> rates = info->sampleRates;
    if (info->sampleRate) {
        rates.push_back(*info->sampleRate);
    }
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

QString DeviceRow::rateTitle() const {
    return rateHeading + QStringLiteral(" de ") + device.name;
}

QString DeviceRow::rateLine() const {
    return info && info->sampleRate
               ? rateHeading + QStringLiteral(": ") + DeviceInfo::rateText(*info->sampleRate)
               : QString();
}

QString DeviceRow::copyAccessibilityLabel() const {
    return QStringLiteral("Copiar el UID de %1").arg(device.name);
}

} // namespace vellomira
