#pragma once

#include "Features/ClipboardHistory/ClipboardItem.h"
#include "Support/Date.h"

#include <QString>
#include <QTimeZone>
#include <optional>

namespace vellomira {

// The texts a tile shows about an entry besides its content.
namespace HistoryFormat {

// The entry's measure ("3 líneas", "1920×1080 px"); nothing for a private entry and for
// details without one.
std::optional<QString> info(const ClipboardItem& item);

// How long ago `date` was, seen from `now`, in short Spanish units ("hace 5 min",
// "dentro de 2 d"): the largest calendar unit that is not zero, in the given zone.
QString relative(Date date, Date now, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The time a tile shows: "ahora" within the first minute (and for dates ahead of now), else
// the relative text.
QString lastUsed(Date date, Date now, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace HistoryFormat

} // namespace vellomira
