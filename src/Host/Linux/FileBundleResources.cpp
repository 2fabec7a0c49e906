#include "Host/Linux/FileBundleResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellomira {

namespace {

const QString lprojSuffix = QStringLiteral(".lproj");

QString resourcesPath(const QString& bundlePath) {
    return bundlePath + QStringLiteral("/Contents/Resources");
}

} // namespace

std::optional<QStringList> FileBundleResources::localizations(const QString& bundlePath) const {
    if (bundlePath.isEmpty() || !QFileInfo(bundlePath).isDir()) {
        return std::nullopt;
    }
    QStringList result;
    const QDir resources(resourcesPath(bundlePath));
    const QStringList folders = resources.entryList({QStringLiteral("*.lproj")},
                                                    QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        const QString localization = folder.chopped(lprojSuffix.size());
        if (!localization.isEmpty()) {
            result.append(localization);
        }
    }
    return result;
}

std::optional<QByteArray> FileBundleResources::localizedResource(const QString& bundlePath,
                                                                 const QString& localization,
                                                                 const QString& name,
                                                                 const QString& extension) const {
    QFile file(resourcesPath(bundlePath) + u'/' + localization + lprojSuffix + u'/' + name + u'.' +
               extension);
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace vellomira
