#pragma once

#include "App/AppModel.h"
#include "App/FeatureCatalog.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/MemorySystemEnvironment.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Support/RecordingFeature.h"
#include "Support/UnavailableFeature.h"

#include <memory>

namespace vellomira::test {

// The app model over recording features with the catalog's five ids, in memory and on virtual
// time. Tests set up the defaults and the features before calling make().
struct AppModelFixture {
    MemoryUserDefaults defaults;
    MemorySystemEnvironment environment;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::vector<std::shared_ptr<VellomiraFeature>> features;
    QList<FeaturePresentation> catalog = FeatureCatalog::entries();
    std::function<void(const FeatureWiring&)> onWiring;
    QSet<FinderKey> keysHandedToFeature;
    int cancelledCuts = 0;
    std::unique_ptr<AppModel> model;

    std::shared_ptr<RecordingFeature> add(const char* id, bool requiresAccessibility = false) {
        auto feature =
            std::make_shared<RecordingFeature>(QString::fromUtf8(id), requiresAccessibility);
        features.push_back(feature);
        return feature;
    }

    // The five utilities in registration order, as recording features.
    void addAll() {
        add("right-click-focus", true);
        add("finder-cut", true);
        add("finder-keys", true);
        add("clipboard-history");
        add("app-volume");
    }

    AppModel& make() {
        model = std::make_unique<AppModel>(
            defaults,
            [this](const FeatureWiring& wiring) {
                if (onWiring) {
                    onWiring(wiring);
                }
                BuiltFeatures built;
                built.features = features;
                built.setFinderKeys = [this](const QSet<FinderKey>& keys) {
                    keysHandedToFeature = keys;
                };
                built.cancelPendingCut = [this] { ++cancelledCuts; };
                return built;
            },
            environment, scheduler, clock, catalog);
        return *model;
    }
};

} // namespace vellomira::test
