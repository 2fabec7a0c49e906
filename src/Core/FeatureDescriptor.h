#pragma once

#include <QString>

namespace vellomira {

// What the shell knows of a utility: its stable kebab-case id (the key of its state, run and
// preferences), its Spanish name and one-line description, and whether it needs Accessibility.
struct FeatureDescriptor {
    QString id;
    QString name;
    QString description;
    bool requiresAccessibility = false;

    friend bool operator==(const FeatureDescriptor&, const FeatureDescriptor&) = default;
};

} // namespace vellomira
