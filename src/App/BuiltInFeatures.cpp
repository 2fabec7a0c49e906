#include "App/BuiltInFeatures.h"

#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"

namespace vellomira {

FeatureBuilder BuiltInFeatures::builder(ClipboardHistoryHosts clipboardHosts) {
    return [clipboardHosts](const FeatureWiring& wiring) {
        BuiltFeatures built;
        // Each utility is one entry here, in this order: right-click focus, Finder cut, Finder
        // keys, clipboard history, volume mixer.
        built.features.push_back(std::make_shared<ClipboardHistoryFeature>(
            wiring.preferences, ClipboardHistoryEnvironment::live(clipboardHosts),
            wiring.failureCallback(ClipboardHistoryFeature::featureID)));
        return built;
    };
}

} // namespace vellomira
