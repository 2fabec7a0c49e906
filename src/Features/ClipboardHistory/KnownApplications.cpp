#include "Features/ClipboardHistory/KnownApplications.h"

namespace vellomira {

KnownApplications::KnownApplications(QSet<QString> bundleIdentifiers, const QStringList& linuxNames)
    : bundleIdentifiers_(std::move(bundleIdentifiers)) {
    for (const QString& name : linuxNames) {
        linuxNames_.insert(name.toCaseFolded());
    }
}

bool KnownApplications::contains(const std::optional<QString>& identifier) const {
    return identifier && (bundleIdentifiers_.contains(*identifier) ||
                          linuxNames_.contains(identifier->toCaseFolded()));
}

} // namespace vellomira
