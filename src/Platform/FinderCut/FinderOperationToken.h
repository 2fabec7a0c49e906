#pragma once

#include <mutex>

namespace vellomira {

// The cancellation token of one piece of queued file-manager work: cancelled on the main
// thread, read on the feature's queue, never made valid again (new work gets a new token).
class FinderOperationToken {
public:
    void cancel() {
        const std::lock_guard lock(mutex_);
        valid_ = false;
    }
    bool isValid() const {
        const std::lock_guard lock(mutex_);
        return valid_;
    }

private:
    mutable std::mutex mutex_;
    bool valid_ = true;
};

} // namespace vellomira
