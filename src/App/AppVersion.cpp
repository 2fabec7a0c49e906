#include "App/AppVersion.h"

#include "App/BundleInfo.h"

namespace vellomira {

namespace {

QString nonEmptyText(const QVariantMap& info, const QString& key) {
    const QVariant value = info.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QString AppVersion::description(const QVariantMap& info) {
    const QString shortVersion = nonEmptyText(info, BundleInfo::shortVersionKey);
    if (shortVersion.isEmpty()) {
        return {};
    }
    const QString build = nonEmptyText(info, BundleInfo::versionKey);
    if (build.isEmpty()) {
        return shortVersion;
    }
    return shortVersion + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString AppVersion::settingsDescription(const std::optional<QString>& bundleIdentifier,
                                        const QVariantMap& info) {
    if (bundleIdentifier != QStringLiteral("app.vellomira")) {
        return QStringLiteral("Versión de desarrollo local");
    }
    const QString version = description(info);
    if (version.isEmpty()) {
        return QStringLiteral("Versión no disponible");
    }
    return QStringLiteral("Versión ") + version;
}

} // namespace vellomira
