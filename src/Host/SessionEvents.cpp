#include "Host/SessionEvents.h"

#include <map>
#include <vector>

namespace vellomira {

struct SessionEvents::Observers {
    struct Entry {
        QStringList names;
        Handler handler;
    };
    std::map<quint64, std::shared_ptr<Entry>> entries;
    quint64 next = 1;
};

class SessionEvents::ObserverEntry final : public Observation {
public:
    ObserverEntry(std::shared_ptr<Observers> observers, quint64 id)
        : observers_(std::move(observers)), id_(id) {}
    ~ObserverEntry() override { observers_->entries.erase(id_); }

private:
    std::shared_ptr<Observers> observers_;
    quint64 id_;
};

std::unique_ptr<SessionEvents::Observation> SessionEvents::addObserver(const QStringList& names,
                                                                       Handler handler) {
    if (!observers_) {
        observers_ = std::make_shared<Observers>();
    }
    const quint64 id = observers_->next++;
    observers_->entries.emplace(
        id, std::make_shared<Observers::Entry>(Observers::Entry{names, std::move(handler)}));
    return std::make_unique<ObserverEntry>(observers_, id);
}

void SessionEvents::deliverToObservers(const QString& name) {
    if (!observers_) {
        return;
    }
    // Over a copy: a handler may end its own observation or another one.
    std::vector<std::weak_ptr<Observers::Entry>> entries;
    for (const auto& [id, entry] : observers_->entries) {
        entries.push_back(entry);
    }
    for (const auto& weak : entries) {
        const auto entry = weak.lock();
        if (entry && entry->names.contains(name) && entry->handler) {
            entry->handler(name);
        }
    }
}

} // namespace vellomira
