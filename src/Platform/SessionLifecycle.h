#pragma once

#include <QStringList>
#include <optional>

namespace vellomira {

// Which session notifications suspend the features and which resume them: every feature stops
// while the machine or its screens sleep or the session is switched out, and is reconciled
// again when they wake or the session comes back.
namespace SessionLifecycle {

enum class Action { suspend, resume };

// The six notifications to observe: will sleep, screens did sleep, session did resign active,
// did wake, screens did wake, session did become active.
QStringList notifications();

// suspend for the first three, resume for the last three, none for any other name.
std::optional<Action> action(const QString& notification);

} // namespace SessionLifecycle

} // namespace vellomira
