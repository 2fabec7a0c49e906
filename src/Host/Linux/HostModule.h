#pragma once

#include <QString>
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
    // folder that no other user can write. The executable is found through /proc and the
    // process's start, so this works before any QCoreApplication exists.
    static std::vector<QString> standardDirectories();

    // The path this process was started by, made absolute, with the links in its folders kept
    // ("~/.local/bin/vellomira" where ~/.local/bin links to ~/bin); empty when it no longer
    // names the running executable. An install keeps its parts beside that path, wherever the
    // links it passes through lead.
    static QString startedPath();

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
