#include "Host/AudioObservers.h"

#include "Host/Scheduler.h"

#include <algorithm>

namespace vellomira {

class AudioObservers::Handle final : public AudioSystem::Observation {
public:
    Handle(std::shared_ptr<List> list, quint64 id) : list_(std::move(list)), id_(id) {}
    ~Handle() override {
        std::lock_guard lock(list_->mutex);
        list_->entries.erase(id_);
    }

private:
    std::shared_ptr<List> list_;
    quint64 id_;
};

AudioObservers::AudioObservers(Scheduler& scheduler) : scheduler_(scheduler) {}

std::unique_ptr<AudioSystem::Observation>
AudioObservers::observe(std::vector<AudioSystem::Change> wanted, AudioSystem::Observer observer) {
    std::lock_guard lock(list_->mutex);
    const quint64 id = list_->next++;
    list_->entries.emplace(id,
                           std::make_shared<Entry>(Entry{std::move(wanted), std::move(observer)}));
    return std::make_unique<Handle>(list_, id);
}

void AudioObservers::notify(const AudioSystem::Event& event) {
    std::lock_guard lock(list_->mutex);
    for (const auto& [id, entry] : list_->entries) {
        if (std::find(entry->wanted.begin(), entry->wanted.end(), event.change) ==
            entry->wanted.end()) {
            continue;
        }
        // Posted, so the program hears of a change only after the call that made it returned.
        std::weak_ptr<Entry> weak = entry;
        scheduler_.post([weak, event] {
            if (const auto alive = weak.lock()) {
                alive->observer(event);
            }
        });
    }
}

int AudioObservers::count() const {
    std::lock_guard lock(list_->mutex);
    return static_cast<int>(list_->entries.size());
}

bool AudioObservers::isObserved(AudioSystem::Change change) const {
    std::lock_guard lock(list_->mutex);
    return std::any_of(list_->entries.begin(), list_->entries.end(), [&](const auto& e) {
        return std::find(e.second->wanted.begin(), e.second->wanted.end(), change) !=
               e.second->wanted.end();
    });
}

} // namespace vellomira
