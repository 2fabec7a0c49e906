#pragma once

#include "Features/RightClickFocus/RightClickEvent.h"

#include <QUuid>
#include <optional>

namespace vellomira {

// What the caller of the right-click machine must do.
class RightClickEffect {
public:
    enum class Kind {
        // Start focusing the window under the pointer for this transaction.
        requestFocus,
        // Deliver a copy of this event as it was buffered when it arrived.
        replay,
        // Let the incoming event through unchanged.
        pass,
        // Swallow the incoming event.
        suppress,
    };

    static RightClickEffect requestFocus(QUuid transactionID) {
        return RightClickEffect(Kind::requestFocus, transactionID, std::nullopt);
    }
    static RightClickEffect replay(RightClickEvent event) {
        return RightClickEffect(Kind::replay, QUuid(), event);
    }
    static RightClickEffect pass() { return RightClickEffect(Kind::pass, QUuid(), std::nullopt); }
    static RightClickEffect suppress() {
        return RightClickEffect(Kind::suppress, QUuid(), std::nullopt);
    }

    Kind kind() const { return kind_; }
    // The transaction of requestFocus; null otherwise.
    QUuid transactionID() const { return transactionID_; }
    // The event of replay; nothing otherwise.
    const std::optional<RightClickEvent>& event() const { return event_; }

    friend bool operator==(const RightClickEffect&, const RightClickEffect&) = default;

private:
    RightClickEffect(Kind kind, QUuid transactionID, std::optional<RightClickEvent> event)
        : kind_(kind), transactionID_(transactionID), event_(event) {}

    Kind kind_;
    QUuid transactionID_;
    std::optional<RightClickEvent> event_;
};

} // namespace vellomira
