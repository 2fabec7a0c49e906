#include "Host/Linux/HostModule.h"

#include "Host/Linux/HostModuleError.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vellomira {

namespace {

const QString installedLibrary = QStringLiteral("/../lib/vellomira");

bool sameFile(const QString& one, const char* other) {
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(one).constData(), &first) == 0 && ::stat(other, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString started() {
    // What the process was started by as execve() was given it, which `exec -a` does not change,
    // unlike argv[0]; the shell and the desktop give the path they found in PATH.
    const char* given = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (given == nullptr || *given == '\0') {
        return {};
    }
    // Relative to the folder the process was started in, which it has not left yet: the first
    // call comes before the program does anything else. The shell's PWD names it by the links
    // the user went through, which the kernel's name for it has resolved.
    QString folder = QDir::currentPath();
    if (const QString shell = qEnvironmentVariable("PWD");
        QDir::isAbsolutePath(shell) && sameFile(shell, ".")) {
        folder = shell;
    }
    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(QFile::decodeName(given)));
    return sameFile(path, "/proc/self/exe") ? path : QString();
}

// The library folder of the install beside the started path, when it is not the executable's
// own: its path with every link resolved, and what makes it unsafe, if anything.
struct InstallBesideStart {
    QString library;
    std::optional<HostModule::UnsafeFolder> unsafe;
};

InstallBesideStart installBesideStart() {
    const QString path = HostModule::startedPath();
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (path.isEmpty() || error) {
        return {};
    }
    // The folders of an install reached through links (~/.local/bin a link to ~/bin, GNU
    // stow's folded folders) are not those of the executable the links lead to.
    // ".." is taken away before the links are followed: after the link ~/.local/bin, the
    // folder above is ~/.local, where the link sits, not ~, above the folder it leads to.
    const std::filesystem::path library = std::filesystem::canonical(
        QFile::encodeName(QDir::cleanPath(QFileInfo(path).absolutePath() + installedLibrary))
            .toStdString(),
        error);
    const QString found = QFile::decodeName(library.c_str());
    const QString own = QFileInfo(QFileInfo(QFile::decodeName(executable.c_str())).absolutePath() +
                                  installedLibrary)
                            .canonicalFilePath();
    if (error || found == own) {
        return {};
    }
    return {found, HostModule::unsafeFolder(found)};
}

// Decided once: the folders and the groups do not change under a running program, and the
// group database may be a slow one to ask.
const InstallBesideStart& besideStart() {
    static const InstallBesideStart install = installBesideStart();
    return install;
}

} // namespace

QString HostModule::startedPath() {
    static const QString path = started();
    return path;
}

bool HostModule::isOwnPrivateGroup(gid_t group) {
    const uid_t user = ::geteuid();
    const passwd* entry = ::getpwuid(user);
    if (entry == nullptr || entry->pw_gid != group) {
        return false;
    }
    const QByteArray name = entry->pw_name;
    const struct group* found = ::getgrgid(group);
    if (found == nullptr) {
        return false;
    }
    for (char** member = found->gr_mem; *member != nullptr; ++member) {
        if (name != *member) {
            return false;
        }
    }
    // Nor is it another user's primary group.
    bool alone = true;
    ::setpwent();
    while (const passwd* other = ::getpwent()) {
        if (other->pw_gid == group && other->pw_uid != user) {
            alone = false;
            break;
        }
    }
    ::endpwent();
    return alone;
}

std::optional<HostModule::UnsafeFolder> HostModule::unsafeFolder(const QString& folder,
                                                                 const OwnGroup& ownGroup) {
    for (std::filesystem::path each = QFile::encodeName(folder).toStdString();;
         each = each.parent_path()) {
        struct stat info {};
        UnsafeFolder unsafe{QFile::decodeName(each.c_str())};
        if (::lstat(each.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return unsafe;
        }
        unsafe.owner = info.st_uid;
        unsafe.group = info.st_gid;
        const bool sticky = (info.st_mode & S_ISVTX) != 0 && info.st_uid == 0;
        if (info.st_uid != ::geteuid() && info.st_uid != 0) {
            unsafe.reason = UnsafeFolder::Reason::otherOwner;
            return unsafe;
        }
        if ((info.st_mode & S_IWOTH) != 0 && !sticky) {
            unsafe.reason = UnsafeFolder::Reason::othersWrite;
            return unsafe;
        }
        if ((info.st_mode & S_IWGRP) != 0 && !sticky && !ownGroup(info.st_gid)) {
            unsafe.reason = UnsafeFolder::Reason::sharedGroupWrite;
            return unsafe;
        }
        if (each == each.parent_path()) {
            return std::nullopt;
        }
    }
}

std::optional<HostModule::UnsafeFolder> HostModule::refusedInstall() {
    return besideStart().unsafe;
}

std::vector<QString> HostModule::standardDirectories() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    const QString directory = QFileInfo(QString::fromStdString(executable.string())).absolutePath();
    std::vector<QString> directories = {QDir::cleanPath(directory + QStringLiteral("/modules")),
                                        QDir::cleanPath(directory + installedLibrary)};
    if (const InstallBesideStart& install = besideStart();
        !install.library.isEmpty() && !install.unsafe) {
        directories.push_back(install.library);
    }
    return directories;
}

void* HostModule::resolve(const QString& name, const char* symbol,
                          const std::vector<QString>& directories) {
    QString tried;
    for (const QString& directory : directories) {
        const QString path = directory + QLatin1Char('/') + name + QStringLiteral(".so");
        // Every symbol is bound now, so a module whose libraries lack one fails here, where the
        // caller falls back, not at some later call. Local: nothing of one module can stand in
        // for another's or the program's.
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* error = ::dlerror();
            QString message = QString::fromLocal8Bit(error != nullptr ? error : "not loaded");
            // The loader names the file itself when the fault is the file's, not when it is a
            // library the module needs.
            if (!message.startsWith(path + QStringLiteral(": "))) {
                message.prepend(path + QStringLiteral(": "));
            }
            tried += QStringLiteral("\n  ") + message;
            continue;
        }
        ::dlerror();
        void* function = ::dlsym(handle, symbol);
        if (function == nullptr) {
            // Nothing was made from it: it need not stay.
            ::dlclose(handle);
            throw HostModuleError(QStringLiteral("module %1 (%2) has no function %3")
                                      .arg(name, path, QLatin1String(symbol))
                                      .toStdString());
        }
        return function;
    }
    if (tried.isEmpty()) {
        tried = QStringLiteral(" no directory to look in");
    }
    throw HostModuleError(
        QStringLiteral("module %1 could not be loaded; tried:%2").arg(name, tried).toStdString());
}

} // namespace vellomira
