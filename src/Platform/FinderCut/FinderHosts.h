#pragma once

#include "Features/FinderCut/FinderCommandNames.h"

#include <QString>
#include <memory>

namespace vellomira {

class AccessibilityTree;
class Applications;
class BundleResources;
class Clock;
class EventTaps;
class InputEventPoster;
class Pasteboard;
class Scheduler;
class SystemEnvironment;
class WorkQueueFactory;

// The host services the two file-manager utilities are built from; the program entry fills it
// with the real ones, tests with the in-memory ones.
struct FinderHosts {
    // The file manager's accessibility tree; none where the system has no such file manager,
    // and then both utilities say they cannot be used here.
    std::shared_ptr<AccessibilityTree> accessibility;
    std::shared_ptr<Applications> applications;
    std::shared_ptr<EventTaps> eventTaps;
    // Keys the keys utility posts to the file manager.
    std::shared_ptr<InputEventPoster> keyPoster;
    std::shared_ptr<Pasteboard> pasteboard;
    // The file manager's application bundle, for its menu titles.
    std::shared_ptr<BundleResources> bundles;
    QString finderBundlePath = FinderCommandNames::defaultBundlePath;
    std::shared_ptr<SystemEnvironment> system;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<WorkQueueFactory> workQueues;
};

// Whether the file manager these utilities work with is here: its accessibility tree can be
// reached and its application bundle opened.
bool hasFinder(const FinderHosts& hosts);

} // namespace vellomira
