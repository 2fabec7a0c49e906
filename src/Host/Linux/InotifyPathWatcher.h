#pragma once

#include "Host/PathWatcher.h"

#include <QByteArray>
#include <map>
#include <memory>
#include <set>

class QSocketNotifier;

namespace vellomira {

class Scheduler;

// Watches a path with inotify: what is at the path, the folder that holds it and the folder above
// that. Where inotify cannot serve (the user's watches or inotify instances are used up by other
// programs, such as an editor or a sync tool watching a large tree, or the folders are gone), the
// path is looked at every `pollInterval` seconds instead, on the scheduler's watching thread,
// until it can be watched again: a change is then told that much later, but it is told.
class InotifyPathWatcher final : public PathWatcher {
public:
    static constexpr double pollInterval = 2.0;

    // Build it on the main thread.
    explicit InotifyPathWatcher(Scheduler& scheduler);
    ~InotifyPathWatcher() override;
    InotifyPathWatcher(const InotifyPathWatcher&) = delete;
    InotifyPathWatcher& operator=(const InotifyPathWatcher&) = delete;

    std::unique_ptr<Watch> watch(const QString& path, std::function<void()> changed) override;

    // How many of the paths watched are looked at periodically now.
    int polledPaths() const;

private:
    struct Entry;
    struct State;
    class Handle;

    std::shared_ptr<State> state_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace vellomira
