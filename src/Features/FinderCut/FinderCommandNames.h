#pragma once

#include "Host/BundleResources.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace vellomira {

// The file manager's localized titles of its Copy and Move menu items, over all of its
// localizations, so that its own menu items can be recognised whatever language it runs in.
// A value with five empty lists recognises no menu item.
class FinderCommandNames {
public:
    // Where the file manager's application bundle is installed.
    static const QString defaultBundlePath;

    FinderCommandNames() = default;
    FinderCommandNames(QStringList copy, QStringList copyOne, QStringList copyMany,
                       QStringList moveOne, QStringList moveMany);

    // Reads the titles from the bundle at `bundlePath`. Throws FinderCutError::unavailable()
    // when there is no bundle, or no localization gives both a Copy and a Move title; a
    // localization whose strings can not be read or parsed is skipped.
    static FinderCommandNames installed(const BundleResources& bundles,
                                        const QString& bundlePath = defaultBundlePath);

    // Whether a menu item with this accessibility identifier and title is the Copy command
    // for a selection of files with these names (last path components).
    bool isCopy(const QString& identifier, const QString& title,
                const QStringList& fileNames) const;

    // Whether a menu item is the Move command for this number of copied files.
    bool isMove(const QString& identifier, const QString& title, std::int64_t count) const;

    // Plain titles of the Copy item.
    const QStringList& copy() const { return copy_; }
    // Copy titles for one item, "^1" standing for its name.
    const QStringList& copyOne() const { return copyOne_; }
    // Copy titles for several items, "^0" standing for their number.
    const QStringList& copyMany() const { return copyMany_; }
    // Move titles for one item.
    const QStringList& moveOne() const { return moveOne_; }
    // Move titles for several items, "^0" standing for their number.
    const QStringList& moveMany() const { return moveMany_; }

    friend bool operator==(const FinderCommandNames&, const FinderCommandNames&) = default;

private:
    QStringList copy_;
    QStringList copyOne_;
    QStringList copyMany_;
    QStringList moveOne_;
    QStringList moveMany_;
};

} // namespace vellomira
