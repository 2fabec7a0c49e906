#pragma once

#include "Host/AudioSystem.h"

#include <QString>
#include <optional>

namespace vellomira {

// What /proc tells about a process: its parent, its command name and when it started.
namespace LinuxProcessTable {

// None when the process does not exist (any more) or /proc cannot be read.
std::optional<AudioSystem::ProcessInfo> info(qint32 pid,
                                             const QString& root = QStringLiteral("/proc"));

// When the process started, in clock ticks since boot: with its id, it tells the process apart
// from a later one that got the same id. None when it does not exist (any more).
std::optional<quint64> startTime(qint32 pid, const QString& root = QStringLiteral("/proc"));

} // namespace LinuxProcessTable

} // namespace vellomira
