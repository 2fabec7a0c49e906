#include "Host/Linux/HostModule.h"

#include "Host/Linux/HostModuleError.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <filesystem>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vellomira {

namespace {

const QString installedLibrary = QStringLiteral("/../lib/vellomira");

// Whether nobody but this user and root can change what `folder` holds: the folder and each
// one above it is theirs, and none is writable by others, but for a sticky one of root's (/tmp),
// where others cannot move what is not theirs. Code loaded from elsewhere could be anyone's.
bool isPrivateFolder(const std::filesystem::path& folder) {
    for (std::filesystem::path each = folder;; each = each.parent_path()) {
        struct stat info {};
        if (::lstat(each.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            (info.st_uid != ::geteuid() && info.st_uid != 0) ||
            ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
             !((info.st_mode & S_ISVTX) != 0 && info.st_uid == 0))) {
            return false;
        }
        if (each == each.parent_path()) {
            return true;
        }
    }
}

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

} // namespace

QString HostModule::startedPath() {
    static const QString path = started();
    return path;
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
    if (const QString path = startedPath(); !path.isEmpty()) {
        // The folders of an install reached through links (~/.local/bin a link to ~/bin, GNU
        // stow's folded folders) are not those of the executable the links lead to.
        // ".." is taken away before the links are followed: after the link ~/.local/bin, the
        // folder above is ~/.local, where the link sits, not ~, above the folder it leads to.
        const std::filesystem::path library = std::filesystem::canonical(
            QFile::encodeName(QDir::cleanPath(QFileInfo(path).absolutePath() + installedLibrary))
                .toStdString(),
            error);
        const QString found = QFile::decodeName(library.c_str());
        if (!error && found != QFileInfo(directories.back()).canonicalFilePath() &&
            isPrivateFolder(library)) {
            directories.push_back(found);
        }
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
