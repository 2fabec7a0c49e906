#include "Features/AppVolume/AppVolumeGrouping.h"

#include <set>

namespace vellomira::AppGrouping {

IdentityTable table(const std::vector<std::int32_t>& pids, const Lookup& lookup) {
    IdentityTable result;
    std::set<std::int32_t> visited;
    for (const std::int32_t pid : pids) {
        std::int32_t current = pid;
        for (int depth = 0;; ++depth) {
            if (current < 2 || !visited.insert(current).second) {
                break;
            }
            const auto identity = lookup(current);
            if (!identity) {
                break;
            }
            result[current] = *identity;
            if (depth == maxDepth) {
                break;
            }
            current = identity->parentPID;
        }
    }
    return result;
}

std::vector<PlayingProcess> group(const std::vector<PlayingProcess>& processes,
                                  const IdentityTable& table) {
    std::vector<PlayingProcess> result;
    result.reserve(processes.size());
    for (const PlayingProcess& process : processes) {
        PlayingProcess attributed = process;
        const auto own = table.find(process.pid);
        if (own != table.end() && !own->second.isRegularApp) {
            std::int32_t ancestor = own->second.parentPID;
            for (int generation = 0; generation < maxDepth; ++generation) {
                const auto identity = table.find(ancestor);
                if (identity == table.end()) {
                    break;
                }
                if (identity->second.isRegularApp) {
                    attributed.bundleID = identity->second.bundleID;
                    attributed.name = identity->second.name;
                    break;
                }
                ancestor = identity->second.parentPID;
            }
        }
        result.push_back(std::move(attributed));
    }
    return result;
}

} // namespace vellomira::AppGrouping
