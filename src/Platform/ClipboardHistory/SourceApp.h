#pragma once

#include <QString>
#include <optional>

namespace vellomira {

// The application a pasteboard change is attributed to.
struct SourceApp {
    // Its identifier: a bundle identifier in the design, the desktop-entry id (else the window
    // class) on Linux.
    std::optional<QString> bundleID;
    // Its name as the user sees it.
    std::optional<QString> name;
    qint32 processID = 0;

    friend bool operator==(const SourceApp&, const SourceApp&) = default;
};

} // namespace vellomira
