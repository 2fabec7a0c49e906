#pragma once

#include <QString>
#include <optional>

namespace vellomira {

namespace FinderCutContextRetention {

// True when a focused element of this accessibility role edits text, so that a pending cut
// no longer reflects what the user is doing.
inline bool invalidatesIntent(const std::optional<QString>& focusedRole) {
    return focusedRole == QStringLiteral("AXTextField") ||
           focusedRole == QStringLiteral("AXTextArea") ||
           focusedRole == QStringLiteral("AXComboBox");
}

} // namespace FinderCutContextRetention

} // namespace vellomira
