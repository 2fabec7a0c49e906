#include "App/InstanceKeeper.h"

#include "App/InstanceLock.h"
#include "App/SingleInstance.h"

namespace vellomira {

InstanceKeeper::InstanceKeeper(InstanceLock& lock, SingleInstance& instance, PathWatcher& watcher,
                               Scheduler& scheduler,
                               std::function<void(const QString& lockPath)> lost)
    : lock_(lock), instance_(instance), scheduler_(scheduler), lost_(std::move(lost)) {
    QStringList watched = lock_.lockPaths();
    watched.append(instance_.socketPath());
    for (const QString& path : std::as_const(watched)) {
        watches_.push_back(watcher.watch(path, [this] { check(); }));
    }
}

void InstanceKeeper::check() {
    if (!watches_.empty()) {
        takeBack(false);
    }
}

void InstanceKeeper::settle() {
    if (!settling_.isActive()) {
        settling_ = ScopedTimer(scheduler_, scheduler_.schedule(settleDelay, [this] {
            settling_ = ScopedTimer();
            takeBack(true);
        }));
    }
}

bool InstanceKeeper::tookOver(const QString& lockPath) const {
    return InstanceLock::announcement(lockPath).has_value() ||
           silentHolds_ * lookAgainDelay >= settleDelay;
}

void InstanceKeeper::takeBack(bool intoFoldersStillThere) {
    if (watches_.empty()) {
        return;
    }
    lookingAgain_.cancel();
    const InstanceLock::Result result = lock_.retake(intoFoldersStillThere);
    if (result.outcome == InstanceLock::Outcome::busy) {
        if (tookOver(result.path)) {
            // The start that holds it hands over to nobody: it is the program now.
            watches_.clear();
            settling_.cancel();
            lost_(result.path);
            return;
        }
        lookingAgain_ = ScopedTimer(scheduler_, scheduler_.schedule(lookAgainDelay, [this] {
            lookingAgain_ = ScopedTimer();
            ++silentHolds_;
            takeBack(false);
        }));
        return;
    }
    silentHolds_ = 0;
    instance_.listenAgain(intoFoldersStillThere);
    // A file that went from a folder still there waits for its folder as well, also when it went
    // between the look and the taking back (the removal of the folder going on meanwhile).
    if (intoFoldersStillThere) {
        return;
    }
    if (lock_.goneFromItsFolder() || instance_.goneFromItsFolder()) {
        settle();
    } else {
        settling_.cancel();
    }
}

} // namespace vellomira
