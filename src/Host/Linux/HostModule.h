#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace vellomira {

// The program's modules: shared objects that each carry one host together with the heavy system
// library it speaks through (the web's, the sound server's, the sound theme's), so that the
// loader maps that library and its long chain of dependencies only when the host is first
// needed, not before main() at every start.
//
// A module named "name" is the file "name.so". Each exports one function, its factory; every
// other symbol stays inside it. A loaded module stays loaded for the life of the process: the
// objects it made (and their threads) may outlive whoever asked for them.
class HostModule {
public:
    // Where modules are looked for, in order: "modules" beside the running executable (the
    // build tree), then "../lib/vellomira" from the executable's directory (the installed
    // layout), then "../lib/vellomira" from the folder of startedPath() when it is another
    // folder that no other user can write (see unsafeFolder()). The executable is found through
    // /proc and the process's start, so this works before any QCoreApplication exists.
    static std::vector<QString> standardDirectories();

    // The path this process was started by, made absolute, with the links in its folders kept
    // ("~/.local/bin/vellomira" where ~/.local/bin links to ~/bin); empty when it no longer
    // names the running executable. An install keeps its parts beside that path, wherever the
    // links it passes through lead.
    static QString startedPath();

    // A folder that another user could change, so nothing of the program is loaded from it.
    struct UnsafeFolder {
        enum class Reason {
            // Gone, or not a folder.
            missing,
            // Neither this user's nor root's.
            otherOwner,
            // Other users can write in it.
            othersWrite,
            // Its group can write in it, and that group is not this user's alone.
            sharedGroupWrite,
        };
        // The folder itself, or the one above it that is at fault.
        QString path;
        Reason reason = Reason::missing;
        uid_t owner = 0;
        gid_t group = 0;
    };

    // Whether a group is this user's own: the user's primary group, with no other member, as
    // desktops that give each user a private group make it (and let new folders be written by
    // it).
    using OwnGroup = std::function<bool(gid_t)>;
    static bool isOwnPrivateGroup(gid_t group);

    // What makes `folder` one another user could change: the first of it and the folders above
    // it that is not this user's or root's, or that others can write. A folder its group can
    // write is this user's still when the group is (`ownGroup`); root's sticky folders (/tmp)
    // are too, where others cannot move what is not theirs. None when nobody else can.
    static std::optional<UnsafeFolder> unsafeFolder(const QString& folder,
                                                    const OwnGroup& ownGroup = isOwnPrivateGroup);

    // The install beside startedPath() that standardDirectories() leaves out, and why: none when
    // it is used, or is the same as the executable's.
    static std::optional<UnsafeFolder> refusedInstall();

    // Loads module `name` from the first of `directories` where it loads, and returns its
    // function `symbol`. Throws HostModuleError when no directory has a loadable module (the
    // message names the module, every path tried and the loader's message for each) or when the
    // module found lacks `symbol`.
    static void* resolve(const QString& name, const char* symbol,
                         const std::vector<QString>& directories);

    // resolve() as a pointer to the factory's type.
    template <class Function>
    static Function* function(const QString& name, const char* symbol,
                              const std::vector<QString>& directories) {
        return reinterpret_cast<Function*>(resolve(name, symbol, directories));
    }
};

} // namespace vellomira
