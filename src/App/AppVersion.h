#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace vellomira {

// The texts that describe the program's version: the about box and the settings page's footer.
namespace AppVersion {

// "1.4 (27)": the short version and, when there is one, the build in parentheses; empty
// without a short version.
QString description(const QVariantMap& info);

// "Versión 1.4 (27)" for the released program, "Versión no disponible" when it has no version,
// "Versión de desarrollo local" for any other identifier.
QString settingsDescription(const std::optional<QString>& bundleIdentifier,
                            const QVariantMap& info);

} // namespace AppVersion

} // namespace vellomira
