#pragma once

#include <QString>

namespace vellomira {

// A group of utilities in the main window's sidebar, identified by `id`.
struct FeatureCategory {
    QString id;
    QString title;
    // The name of the symbol shown beside the title (see SymbolIcons).
    QString symbol;

    friend bool operator==(const FeatureCategory&, const FeatureCategory&) = default;
};

} // namespace vellomira
