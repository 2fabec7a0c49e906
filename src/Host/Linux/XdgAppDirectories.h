#pragma once

#include "Host/AppDirectories.h"

namespace vellomira {

// The XDG base directories: data in $XDG_DATA_HOME (else ~/.local/share); temporary files in
// $XDG_RUNTIME_DIR when it is a private directory of this user, else in a 0700 folder of ours
// under the system's temporary directory, checked to be ours before it is used.
class XdgAppDirectories final : public AppDirectories {
public:
    QString dataDirectory() const override;
    QString temporaryDirectory() const override;
};

} // namespace vellomira
