#include "Core/FeatureRegistry.h"

#include <QSet>

namespace vellomira {

FeatureRegistry::FeatureRegistry(std::vector<std::shared_ptr<VellomiraFeature>> features) {
    QSet<QString> seen;
    for (const auto& feature : features) {
        const QString id = feature->descriptor().id;
        // The blank test trims; the duplicate test compares ids exactly as given.
        if (id.trimmed().isEmpty()) {
            throw FeatureRegistryError::invalidID();
        }
        if (seen.contains(id)) {
            throw FeatureRegistryError::duplicateID(id);
        }
        seen.insert(id);
    }
    features_ = std::move(features);
}

VellomiraFeature* FeatureRegistry::feature(const QString& id) const {
    for (const auto& feature : features_) {
        if (feature->descriptor().id == id) {
            return feature.get();
        }
    }
    return nullptr;
}

} // namespace vellomira
