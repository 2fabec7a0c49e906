#pragma once

#include "Features/FinderKeys/FinderKey.h"
#include "Features/FinderKeys/FinderKeyAction.h"
#include "Features/FinderKeys/FinderKeysContext.h"

#include <cstdint>
#include <set>

namespace vellomira {

// Decides what to do with each key-down and key-up that the file-manager keys tap sees, and
// remembers the keys it took over, so that the rest of such a key press (its auto-repeats
// and its release) never reaches the file manager either.
class FinderKeysInterceptor {
public:
    FinderKeysInterceptor() = default;

    // One key-down: its virtual key code, its InputEventFlags bits, whether it repeats a held
    // key, the keys the user has switched on, and what the caller knows now.
    FinderKeyAction keyDown(std::int64_t keyCode, std::uint64_t flags, bool isAutorepeat,
                            const std::set<FinderKey>& enabledKeys,
                            const FinderKeysContext& context);

    // One key-up: `suppress` for the release of a key taken over, `pass` otherwise.
    FinderKeyAction keyUp(std::int64_t keyCode);

    // Forgets every key taken over.
    void reset() { intercepted_.clear(); }

private:
    // Keys whose key-down was taken over and whose release is still to come.
    std::set<std::int64_t> intercepted_;
};

} // namespace vellomira
