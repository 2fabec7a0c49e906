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

    // A per-user directory for temporary files that no other user can read or write, as an
    // absolute path. Empty when no such directory can be had.
    virtual QString temporaryDirectory() const = 0;
};

} // namespace vellomira
