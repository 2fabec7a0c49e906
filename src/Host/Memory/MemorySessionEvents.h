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

    // Delivers `name` when it is observed; other names are dropped, as the system would.
    void post(const QString& name) {
        if (handler_ && names_.contains(name)) {
            handler_(name);
        }
    }

    const QStringList& observedNames() const { return names_; }

private:
    QStringList names_;
    Handler handler_;
};

} // namespace vellomira
