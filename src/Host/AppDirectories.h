#pragma once

#include <QString>

namespace vellomira {

// Where the program keeps its files for the current user.
class AppDirectories {
public:
    virtual ~AppDirectories() = default;

    // The per-user directory of application data (what the design calls Application Support),
    // as an absolute path; it may not exist yet.
    virtual QString dataDirectory() const = 0;

    // The folder of everything the program of this identifier keeps, in the data directory: its
    // history's, and the lock that makes it one program.
    QString programDirectory(const QString& identifier) const {
        return dataDirectory() + QLatin1Char('/') + identifier;
    }

    // A per-user directory for temporary files that no other user can read or write, as an
    // absolute path. Empty when no such directory can be had.
    virtual QString temporaryDirectory() const = 0;
};

} // namespace vellomira
