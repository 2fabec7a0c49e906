#include "App/AppVolume/VolumeRow.h"

#include "Features/AppVolume/AppVolumeEqualizer.h"

#include <algorithm>
#include <cmath>

namespace vellomira {

const QString VolumeRow::ignoreTitle = QStringLiteral("Ignorar esta app");
const QString VolumeRow::callTagTitle = QStringLiteral("Llamada");
const QString VolumeRow::echoWarning = QStringLiteral(
    "Cambiar el volumen de una app de llamadas puede producir eco. Si pasa, vuelve a 100 %.");
const QString VolumeRow::defaultOutputTitle = QStringLiteral("Predeterminada");

QString VolumeRow::levelText() const {
    if (level.isMuted()) {
        return QStringLiteral("Silenciada");
    }
    return QString::number(level.effectivePercent()) + QChar(0x00A0) + QLatin1Char('%');
}

QString VolumeRow::muteSymbol() const {
    return level.isMuted() ? QStringLiteral("speaker.slash.fill")
                           : QStringLiteral("speaker.wave.2.fill");
}

QString VolumeRow::muteAccessibilityLabel() const {
    return (level.isMuted() ? QStringLiteral("Activar sonido de %1")
                            : QStringLiteral("Silenciar %1"))
        .arg(row.name);
}

QString VolumeRow::volumeAccessibilityLabel() const {
    return QStringLiteral("Volumen de %1").arg(row.name);
}

SliderReading VolumeRow::volumeAccessibilityValue() const {
    const int shown = level.effectivePercent();
    return {QStringLiteral("%1 por ciento").arg(shown), double(shown), 0.0, 100.0 * level.boost()};
}

QString VolumeRow::outputAccessibilityLabel() const {
    return QStringLiteral("Salida de %1").arg(row.name);
}

QString VolumeRow::outputAccessibilityValue() const {
    return usesDefaultOutput() ? defaultOutputTitle : QStringLiteral("Salida propia");
}

bool VolumeRow::equalizerIsFlat() const {
    return level.bands() == AppVolumeEqualizer::flat();
}

QString VolumeRow::equalizerAccessibilityLabel() const {
    return QStringLiteral("Ecualizador de %1").arg(row.name);
}

QString VolumeRow::equalizerAccessibilityValue() const {
    return equalizerIsFlat() ? QStringLiteral("Plano") : QStringLiteral("Ajustado");
}

QString VolumeRow::boostTitle() const {
    return QStringLiteral("Amplificación de %1").arg(row.name);
}

QString VolumeRow::boostEntry(int factor) {
    return QString::number(factor) + QLatin1Char('x');
}

int VolumeRow::roundedPercent(double value) {
    // std::round rounds halves away from zero.
    return static_cast<int>(std::round(std::clamp(value, 0.0, 100.0)));
}

} // namespace vellomira
