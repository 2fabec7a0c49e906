#pragma once

#include "Host/AppDirectories.h"

#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace vellomira {

// The XDG base directories: data in $XDG_DATA_HOME (else ~/.local/share); temporary files in
// $XDG_RUNTIME_DIR when it is a private directory of this user, else in a 0700 folder of ours
// under the system's temporary directory, checked to be ours before it is used.
class XdgAppDirectories final : public AppDirectories {
public:
    // The folder for temporary files, or what stood in the way of each place it could be.
    struct TemporaryFolder {
        enum class Problem {
            none,
            // The folder in the temporary directory belongs to `owner`.
            otherOwner,
            // It is this user's, but others can enter it.
            openToOthers,
            link,
            notAFolder,
            // It could not be made: `error` says why.
            cannotMake,
        };
        // Empty unless `problem` is none.
        QString path;
        // $XDG_RUNTIME_DIR as the environment gives it; empty when it is not set.
        QString runtime;
        // The folder of ours in the system's temporary directory, when it came to that.
        QString fallback;
        Problem problem = Problem::none;
        uid_t owner = 0;
        int error = 0;
    };

    QString dataDirectory() const override;
    QString temporaryDirectory() const override;

    static TemporaryFolder temporaryFolder();

    // The places temporary files go, in the order they are tried, whether or not each can be
    // used now: $XDG_RUNTIME_DIR when it is an absolute path, then our folder in the system's
    // temporary directory. Nothing is made or checked.
    static QStringList temporaryFolderPlaces();

    // The program's folder in $XDG_CONFIG_HOME (else ~/.config), where its settings are.
    static QString settingsDirectory();

    // The home folder (HOME) when it belongs to another user than the one the program runs as,
    // as after `sudo -E`: the program's folders there would be made that user's.
    struct ForeignHome {
        QString path;
        uid_t owner = 0;
    };
    static std::optional<ForeignHome> foreignHome();
};

} // namespace vellomira
