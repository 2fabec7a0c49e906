#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace vellomira {

// The panel's status message. Each message shown gets a fresh id, so that the clearing of an
// older one can tell it is gone.
struct PanelMessage {
    // A button offered with the message.
    enum class Action { grantAccessibility };

    QUuid id;
    QString text;
    bool isError = false;
    std::optional<Action> action;

    friend bool operator==(const PanelMessage&, const PanelMessage&) = default;
};

} // namespace vellomira
