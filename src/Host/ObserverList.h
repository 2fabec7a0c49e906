#pragma once

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vellomira {

// The observers of one service: each handler hears every change until the observation handed
// back for it is destroyed, which may happen from inside a handler, its own or another's.
// `Observation` is the seam's own handle type, with a virtual destructor. Main thread only.
template <typename Observation, typename... Args>
class ObserverList {
public:
    using Handler = std::function<void(const Args&...)>;

    std::unique_ptr<Observation> add(Handler handler) {
        const quint64 id = entries_->next++;
        entries_->handlers.emplace(id, std::make_shared<Handler>(std::move(handler)));
        return std::make_unique<Entry>(entries_, id);
    }

    void notify(const Args&... args) const {
        // Over a copy: a handler may end its own observation or another one.
        std::vector<std::weak_ptr<Handler>> handlers;
        for (const auto& [id, handler] : entries_->handlers) {
            handlers.push_back(handler);
        }
        for (const std::weak_ptr<Handler>& weak : handlers) {
            if (const std::shared_ptr<Handler> handler = weak.lock(); handler && *handler) {
                (*handler)(args...);
            }
        }
    }

private:
    // Shared with the observations, which may outlive the service.
    struct Entries {
        std::map<quint64, std::shared_ptr<Handler>> handlers;
        quint64 next = 1;
    };

    class Entry final : public Observation {
    public:
        Entry(std::shared_ptr<Entries> entries, quint64 id)
            : entries_(std::move(entries)), id_(id) {}
        ~Entry() override { entries_->handlers.erase(id_); }

    private:
        std::shared_ptr<Entries> entries_;
        quint64 id_;
    };

    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

} // namespace vellomira
