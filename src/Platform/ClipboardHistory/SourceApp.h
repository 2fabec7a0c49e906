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
    // As a paste target: the window the user was typing in, where the session tells windows
    // apart (an application may have several: a dialog kept above a document, the terminals of
    // one terminal server).
    std::optional<quint64> window = std::nullopt;

    friend bool operator==(const SourceApp&, const SourceApp&) = default;
};

} // namespace vellomira
