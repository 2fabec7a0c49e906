#pragma once

#include <QStringList>
#include <optional>

namespace vellomira {

// Which session notifications suspend the features and which resume them: every feature stops
// while the machine sleeps or the session is switched out, every one but the mixer while the
// screens sleep, and they are reconciled again when they wake or the session comes back.
namespace SessionLifecycle {

// suspendKeepingLevels: the screens sleep (the screen saver runs) while the applications play
// on, and the sound the user set must not change with it: the mixer keeps its levels.
enum class Action { suspend, suspendKeepingLevels, resume };

// The six notifications to observe: will sleep, screens did sleep, session did resign active,
// did wake, screens did wake, session did become active.
QStringList notifications();

// suspend for will sleep and session did resign active, suspendKeepingLevels for screens did
// sleep, resume for the last three, none for any other name.
std::optional<Action> action(const QString& notification);

} // namespace SessionLifecycle

} // namespace vellomira
