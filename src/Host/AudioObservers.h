#pragma once

#include "Host/AudioSystem.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vellomira {

class Scheduler;

// The observations of one audio system: who wants which changes, and their delivery on the
// main thread. A host tells it every change from any thread; each observer that wants the kind
// hears of it through the scheduler, later, and never once its observation is gone (including
// changes already posted).
class AudioObservers {
public:
    explicit AudioObservers(Scheduler& scheduler);

    std::unique_ptr<AudioSystem::Observation> observe(std::vector<AudioSystem::Change> wanted,
                                                      AudioSystem::Observer observer);
    void notify(const AudioSystem::Event& event);

    int count() const;
    bool isObserved(AudioSystem::Change change) const;

private:
    struct Entry {
        std::vector<AudioSystem::Change> wanted;
        AudioSystem::Observer observer;
    };
    // Shared with the observations, which may outlive the host.
    struct List {
        mutable std::mutex mutex;
        std::map<quint64, std::shared_ptr<Entry>> entries;
        quint64 next = 1;
    };
    class Handle;

    Scheduler& scheduler_;
    const std::shared_ptr<List> list_ = std::make_shared<List>();
};

} // namespace vellomira
