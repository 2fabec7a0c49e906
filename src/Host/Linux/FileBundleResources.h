#pragma once

#include "Host/BundleResources.h"

namespace vellomira {

// Reads bundles from the file system. A bundle opens where its root is a folder; its
// localizations are the "<name>.lproj" folders of Contents/Resources, in name order.
class FileBundleResources final : public BundleResources {
public:
    std::optional<QStringList> localizations(const QString& bundlePath) const override;
    std::optional<QByteArray> localizedResource(const QString& bundlePath,
                                                const QString& localization, const QString& name,
                                                const QString& extension) const override;
};

} // namespace vellomira
