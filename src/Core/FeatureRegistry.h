#pragma once

#include "Core/FeatureRegistryError.h"
#include "Core/VellomiraFeature.h"

#include <memory>
#include <vector>

namespace vellomira {

// The registered features in registration order, which is the order of every reconcile and of
// stopAll(). Validated once, when built.
class FeatureRegistry {
public:
    // Throws FeatureRegistryError::invalidID for an id that is blank once white space is
    // trimmed, and duplicateID(id) for an id equal, untrimmed, to an earlier one.
    explicit FeatureRegistry(std::vector<std::shared_ptr<VellomiraFeature>> features);

    const std::vector<std::shared_ptr<VellomiraFeature>>& features() const { return features_; }

    // The first feature whose id equals `id` exactly, or null.
    VellomiraFeature* feature(const QString& id) const;

private:
    std::vector<std::shared_ptr<VellomiraFeature>> features_;
};

} // namespace vellomira
