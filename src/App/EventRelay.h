#pragma once

#include <QList>
#include <functional>
#include <utility>

namespace vellomira {

// Carries events from the feature objects to the app model, which is not ready to handle them
// while it builds those very features: what is sent before a handler is attached is kept, in
// order, and handed over once when it is.
template <typename Event>
class EventRelay {
public:
    void send(const Event& event) {
        if (handler_) {
            handler_(event);
        } else {
            pending_.append(event);
        }
    }

    // Sets the handler, then delivers what was pending, oldest first, each event once.
    void attach(std::function<void(const Event&)> handler) {
        handler_ = std::move(handler);
        const QList<Event> pending = std::exchange(pending_, {});
        for (const Event& event : pending) {
            handler_(event);
        }
    }

    qsizetype pendingCount() const { return pending_.size(); }

private:
    std::function<void(const Event&)> handler_;
    QList<Event> pending_;
};

} // namespace vellomira
