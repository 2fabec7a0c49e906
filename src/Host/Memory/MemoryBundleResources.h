#pragma once

#include "Host/BundleResources.h"

#include <map>
#include <set>
#include <tuple>

namespace vellomira {

// Bundles that a test lays out in memory, with resources that fail to read on demand.
class MemoryBundleResources final : public BundleResources {
public:
    // Declares a bundle at `bundlePath` with these localizations, in this order, replacing
    // one laid out there before.
    void addBundle(const QString& bundlePath, const QStringList& localizations);

    // Gives a localization of a bundle added before the resource `fileName` ("name.ext").
    void setResource(const QString& bundlePath, const QString& localization,
                     const QString& fileName, const QByteArray& bytes);

    // Makes a resource that exists fail to read, as a file without read permission would.
    void failReading(const QString& bundlePath, const QString& localization,
                     const QString& fileName);

    std::optional<QStringList> localizations(const QString& bundlePath) const override;
    std::optional<QByteArray> localizedResource(const QString& bundlePath,
                                                const QString& localization, const QString& name,
                                                const QString& extension) const override;

private:
    using ResourceKey = std::tuple<QString, QString, QString>;

    std::map<QString, QStringList> bundles_;
    std::map<ResourceKey, QByteArray> resources_;
    std::set<ResourceKey> unreadable_;
};

} // namespace vellomira
