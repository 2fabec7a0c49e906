#pragma once

#include "Host/AudioSystem.h"

#include <QString>
#include <optional>

namespace vellomira {

// What /proc tells about a process: its parent and its command name.
namespace LinuxProcessTable {

// None when the process does not exist (any more) or /proc cannot be read.
std::optional<AudioSystem::ProcessInfo> info(qint32 pid,
                                             const QString& root = QStringLiteral("/proc"));

} // namespace LinuxProcessTable

} // namespace vellomira
