#pragma once

#include "Core/Preferences.h"
#include "Core/VellomiraFeature.h"
#include "Features/FinderCut/FinderCutActivity.h"
#include "Features/FinderKeys/FinderKey.h"

#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

namespace vellomira {

// What the app model hands to the code that builds the feature objects: the shared
// preferences and the callbacks through which a feature reports to the model.
struct FeatureWiring {
    Preferences& preferences;
    // The failure callback for the feature with the given id: it passes (id, run) on to the
    // model. The ids are fixed texts, not read from the descriptors.
    std::function<std::function<void(const QUuid& runID)>(const QString& featureID)>
        failureCallback;
    std::function<void(FinderCutActivity)> reportFinderCutActivity;
};

// The feature objects, in registration order, with the few things the model asks of the
// utilities whose types only the builder knows.
struct BuiltFeatures {
    std::vector<std::shared_ptr<VellomiraFeature>> features;
    // Hands the Windows keys in force to the Finder-keys feature; absent without one.
    std::function<void(const QSet<FinderKey>& keys)> setFinderKeys;
    // Drops a pending Finder cut; absent without the Finder-cut feature.
    std::function<void()> cancelPendingCut;
};

using FeatureBuilder = std::function<BuiltFeatures(const FeatureWiring& wiring)>;

} // namespace vellomira
