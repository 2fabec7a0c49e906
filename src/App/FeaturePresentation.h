#pragma once

#include "App/FeatureCategory.h"

#include <QString>
#include <optional>

namespace vellomira {

// How the main window presents one utility. Separate from the feature's own descriptor, which
// the framework uses.
struct FeaturePresentation {
    QString id;
    QString title;
    QString summary;
    // Paragraphs separated by one empty line; a paragraph's first line may be a heading.
    QString details;
    QString symbol;
    FeatureCategory category;
    std::optional<QString> permissionNote;

    friend bool operator==(const FeaturePresentation&, const FeaturePresentation&) = default;
};

} // namespace vellomira
