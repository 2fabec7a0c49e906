#include "Host/Memory/MemoryBundleResources.h"

namespace vellomira {

void MemoryBundleResources::addBundle(const QString& bundlePath, const QStringList& localizations) {
    bundles_[bundlePath] = localizations;
}

void MemoryBundleResources::setResource(const QString& bundlePath, const QString& localization,
                                        const QString& fileName, const QByteArray& bytes) {
    resources_[ResourceKey(bundlePath, localization, fileName)] = bytes;
}

void MemoryBundleResources::failReading(const QString& bundlePath, const QString& localization,
                                        const QString& fileName) {
    unreadable_.insert(ResourceKey(bundlePath, localization, fileName));
}

std::optional<QStringList> MemoryBundleResources::localizations(const QString& bundlePath) const {
    const auto found = bundles_.find(bundlePath);
    if (found == bundles_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<QByteArray> MemoryBundleResources::localizedResource(const QString& bundlePath,
                                                                   const QString& localization,
                                                                   const QString& name,
                                                                   const QString& extension) const {
    const auto bundle = bundles_.find(bundlePath);
    if (bundle == bundles_.end() || !bundle->second.contains(localization)) {
        return std::nullopt;
    }
    const ResourceKey key(bundlePath, localization, name + u'.' + extension);
    const auto found = resources_.find(key);
    if (found == resources_.end() || unreadable_.contains(key)) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace vellomira
