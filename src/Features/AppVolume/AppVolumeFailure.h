#pragma once

#include <QString>

namespace vellomira::AppVolumeFailure {

// The panel footer's text when a tap for the application could not be created.
inline QString message(const QString& appName) {
    return QStringLiteral("No se pudo ajustar ") + appName +
           QStringLiteral(". Inténtalo de nuevo.");
}

} // namespace vellomira::AppVolumeFailure
