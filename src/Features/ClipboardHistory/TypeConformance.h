#pragma once

#include <QString>

namespace vellomira {

// Which broad family a pasteboard type identifier belongs to, from a small table of the
// identifiers that reach the history. An identifier the table does not know conforms to
// nothing, as an unknown type does in the system's own registry.
namespace TypeConformance {

enum class Family { image, audio, movie };

bool conforms(const QString& type, Family family);

} // namespace TypeConformance

} // namespace vellomira
