#pragma once

#include "Features/AppVolume/PlayingProcess.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vellomira {

// Attributes helper processes to the regular application that started them.
namespace AppGrouping {

inline constexpr int maxDepth = 8;

using IdentityTable = std::map<std::int32_t, ProcessIdentity>;
using Lookup = std::function<std::optional<ProcessIdentity>(std::int32_t)>;

// Identities of `pids` and of up to `maxDepth` ancestors of each. The lookup asks the system
// and is the costly step, so every identifier reaches it at most once per call, however many
// helpers share ancestors; 0 and 1 (the kernel and launchd) are never looked up.
IdentityTable table(const std::vector<std::int32_t>& pids, const Lookup& lookup);

// Each process that is not itself a regular application takes the bundle identifier and name
// of its nearest regular ancestor in `table`, keeping its own pid; the rest stay as they are.
std::vector<PlayingProcess> group(const std::vector<PlayingProcess>& processes,
                                  const IdentityTable& table);

} // namespace AppGrouping

} // namespace vellomira
