#pragma once

#include <QString>
#include <optional>

namespace vellomira {

// Texts the panel and the settings page share.
namespace ClipboardStrings {

// A count of history entries as the limit choices show it: "1.000 elementos".
QString count(qint64 n);
// The hint of an empty history; `shortcut` is the panel's hot key as the user sees it, or
// nothing when there is none.
QString emptyHistory(const std::optional<QString>& shortcut);

} // namespace ClipboardStrings

} // namespace vellomira
