#include "App/BuiltInFeatures.h"

#include "Features/AppVolume/AppVolumeHotKey.h"
#include "Platform/AppVolume/AppVolumeFeature.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/FinderCut/FinderCutFeature.h"
#include "Platform/FinderKeys/FinderKeysFeature.h"
#include "Platform/RightClickFocus/RightClickFocusFeature.h"

#include <QLoggingCategory>

namespace vellomira {

namespace {

// How the right-click utility takes each gesture and decides it, for whoever turns the category
// on (QT_LOGGING_RULES="vellomira.right-click-focus.debug=true"): on a busy machine a gesture
// may be given up for time, and only the utility can tell that from a lost click. The
// end-to-end tests judge each gesture by it. Off, as it is by default, it costs a check.
Q_LOGGING_CATEGORY(rightClickFocusLog, "vellomira.right-click-focus", QtWarningMsg)

} // namespace

FeatureBuilder BuiltInFeatures::builder(Hosts hosts) {
    return [hosts](const FeatureWiring& wiring) {
        BuiltFeatures built;
        built.features.push_back(std::make_shared<RightClickFocusFeature>(
            hosts.rightClick,
            [](RightClickFocusFeature::DiagnosticEvent event) {
                qCDebug(rightClickFocusLog).noquote() << RightClickFocusFeature::name(event);
            },
            wiring.failureCallback(QString::fromLatin1(RightClickFocusFeature::featureID))));

        auto cut =
            std::make_shared<FinderCutFeature>(hosts.finder, wiring.reportFinderCutActivity,
                                               wiring.failureCallback(FinderCutFeature::featureID));
        built.features.push_back(cut);
        built.cancelPendingCut = [weak = std::weak_ptr(cut)] {
            if (const auto feature = weak.lock()) {
                feature->cancelPendingCut();
            }
        };

        auto keys = std::make_shared<FinderKeysFeature>(
            hosts.finder, wiring.failureCallback(FinderKeysFeature::featureID));
        built.features.push_back(keys);
        built.setFinderKeys = [weak = std::weak_ptr(keys)](const QSet<FinderKey>& enabled) {
            if (const auto feature = weak.lock()) {
                feature->setEnabledKeys(std::set<FinderKey>(enabled.begin(), enabled.end()));
            }
        };

        built.features.push_back(std::make_shared<ClipboardHistoryFeature>(
            wiring.preferences, ClipboardHistoryEnvironment::live(hosts.clipboard),
            wiring.failureCallback(ClipboardHistoryFeature::featureID)));

        // The mixer reports no failures: a lost permission or a failed tap shows in its own
        // state.
        built.features.push_back(std::make_shared<AppVolumeFeature>(
            hosts.osVersion, HotKeyCombos::appVolume, wiring.preferences, hosts.appVolume));
        return built;
    };
}

} // namespace vellomira
