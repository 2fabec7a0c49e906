#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace vellomira {

// Reads a whole decimal integer the way stored numbers are written: an optional "+" or "-",
// then ASCII digits only, nothing before or after, within the signed 64-bit range. Leading
// zeros are allowed ("05" is 5, "-0" is 0). Anything else gives nothing.
std::optional<qint64> parseDecimalInteger(QStringView text);

} // namespace vellomira
