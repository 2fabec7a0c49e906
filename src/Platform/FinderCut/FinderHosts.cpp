#include "Platform/FinderCut/FinderHosts.h"

#include "Host/BundleResources.h"

namespace vellomira {

bool hasFinder(const FinderHosts& hosts) {
    return hosts.accessibility && hosts.bundles &&
           hosts.bundles->localizations(hosts.finderBundlePath).has_value();
}

} // namespace vellomira
