#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vellomira {

// Reads the localized resources of an application bundle: a folder laid out the way macOS
// lays out applications, with one "<localization>.lproj" folder of resources per language
// under Contents/Resources.
class BundleResources {
public:
    virtual ~BundleResources() = default;

    // The localizations the bundle rooted at `bundlePath` declares, in the bundle's order;
    // nothing when no bundle can be opened there.
    virtual std::optional<QStringList> localizations(const QString& bundlePath) const = 0;

    // The bytes of the resource `name`.`extension` of one localization, in no subfolder;
    // nothing when the bundle has no such resource or it can not be read.
    virtual std::optional<QByteArray> localizedResource(const QString& bundlePath,
                                                        const QString& localization,
                                                        const QString& name,
                                                        const QString& extension) const = 0;
};

} // namespace vellomira
