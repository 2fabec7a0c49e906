#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace vellomira {

// Whether a build may check for new versions of itself: only the program's own identifier,
// with a feed on a public host over https and a well-formed 32-byte signing key.
namespace UpdateConfiguration {

bool isEnabled(const std::optional<QString>& bundleIdentifier, const QVariantMap& info);

} // namespace UpdateConfiguration

} // namespace vellomira
