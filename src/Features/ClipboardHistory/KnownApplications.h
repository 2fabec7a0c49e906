#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace vellomira {

// A few applications known by every name they go by where the program asks who copied or who
// plays. The Mac names one by its bundle identifier, compared exactly, as the Mac compares
// them. Linux names the same program by its desktop entry, its Flatpak, its window class and
// its program, each packaging spelling them its own way ("org.keepassxc.KeePassXC",
// "keepassxc", "KeePassXC"): those names are compared without regard to case.
class KnownApplications {
public:
    KnownApplications(QSet<QString> bundleIdentifiers, const QStringList& linuxNames);

    bool contains(const std::optional<QString>& identifier) const;

    const QSet<QString>& bundleIdentifiers() const { return bundleIdentifiers_; }

private:
    QSet<QString> bundleIdentifiers_;
    // Case-folded.
    QSet<QString> linuxNames_;
};

} // namespace vellomira
