#pragma once

#include "Host/PathWatcher.h"
#include "Host/Scheduler.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace vellomira {

class InstanceLock;
class SingleInstance;

// Keeps the running program the one that runs while its files are removed under it (a user who
// resets the program removes its folders while it runs): a lock file that goes is taken again,
// and the socket made again, so that a later start still finds the program and hands over to
// it, as before. A start that took a lock first is the program from then on: this one is told
// to end.
//
// A folder that is still there while the program's files in it went is most likely being removed
// whole (`rm -rf` removes what a folder holds first): a file made there again would keep the
// removal from ending, the folder no longer empty. So they are made again as soon as their
// folders are gone (or made anew, by a start that took the lock first), or once a folder stayed
// `settleDelay` seconds after them. A lock file that another made in a folder still there is
// taken at once: it makes nothing there, and a later start would find that file held by nobody.
//
// A start that took a lock first is not always the program: one of the same data takes the lock
// files in turn, finds the next held here and lets go of them all to hand over. So the lock is
// given up only to a holder that says where it takes requests, as a program does once it runs,
// or that kept it `settleDelay` seconds; until then it is looked at again every `lookAgainDelay`.
class InstanceKeeper {
public:
    // Far longer than removing a history of ten thousand entries takes on a busy machine.
    static constexpr double settleDelay = 10.0;
    // A start that hands over holds the lock for no longer than it takes to open a few files.
    static constexpr double lookAgainDelay = 0.25;

    // `lost` is told once, with the path of the lock the other start holds.
    InstanceKeeper(InstanceLock& lock, SingleInstance& instance, PathWatcher& watcher,
                   Scheduler& scheduler, std::function<void(const QString& lockPath)> lost);

    // Takes again what was removed, or waits for its folder to go; the watches call it.
    void check();
    // Some file went from a folder that is still there.
    bool isWaiting() const { return settling_.isActive(); }

private:
    // Takes back what is gone once `settleDelay` passed, unless it comes first.
    void settle();
    // Makes again only what lost its folder too, unless `intoFoldersStillThere`.
    void takeBack(bool intoFoldersStillThere);
    // Whether the start that holds the lock at `lockPath` is the program now, or may still be
    // one on its way to hand over to this one.
    bool tookOver(const QString& lockPath) const;

    InstanceLock& lock_;
    SingleInstance& instance_;
    Scheduler& scheduler_;
    std::function<void(const QString&)> lost_;
    std::vector<std::unique_ptr<PathWatcher::Watch>> watches_;
    ScopedTimer settling_;
    ScopedTimer lookingAgain_;
    // Looks again at a lock held by a start that said nothing yet, in a row.
    int silentHolds_ = 0;
};

} // namespace vellomira
