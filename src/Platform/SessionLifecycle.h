#pragma once

#include <QStringList>
#include <optional>

namespace vellomira {

// Which session notifications suspend the features and which resume them: the features stop
// while the machine or its screens sleep or the session is switched out, and are reconciled
// again when they wake or the session comes back.
namespace SessionLifecycle {

enum class Action { suspend, resume };

// The six notifications to observe: will sleep, screens did sleep, session did resign active,
// did wake, screens did wake, session did become active.
QStringList notifications();

// suspend for the first three, resume for the last three, none for any other name.
std::optional<Action> action(const QString& notification);

// Whether a suspend for `notification` leaves the mixer running. The machine or its screens
// sleeping is no reason to change what the user hears: the levels live on the sound server and
// cost nothing meanwhile, and the applications play on (or play first at the wake, before
// anything could apply a level again). A session switched out stops the mixer with the rest.
bool suspendKeepsLevels(const QString& notification);

} // namespace SessionLifecycle

} // namespace vellomira
