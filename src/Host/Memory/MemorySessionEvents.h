#pragma once

#include "Host/SessionEvents.h"

namespace vellomira {

// Session notifications that a test posts by hand.
class MemorySessionEvents final : public SessionEvents {
public:
    void observe(const QStringList& names, Handler handler) override {
        names_ = names;
        handler_ = std::move(handler);
    }

    // Delivers `name` to the observers that observe it; other names are dropped, as the system
    // would.
    void post(const QString& name) {
        if (handler_ && names_.contains(name)) {
            handler_(name);
        }
        deliverToObservers(name);
    }

    const QStringList& observedNames() const { return names_; }

private:
    QStringList names_;
    Handler handler_;
};

} // namespace vellomira
