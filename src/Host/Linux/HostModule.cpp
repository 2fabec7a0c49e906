#include "Host/Linux/HostModule.h"

#include "Host/Linux/HostModuleError.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace vellomira {

std::vector<QString> HostModule::standardDirectories() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    const QString directory = QFileInfo(QString::fromStdString(executable.string())).absolutePath();
    return {QDir::cleanPath(directory + QStringLiteral("/modules")),
            QDir::cleanPath(directory + QStringLiteral("/../lib/vellomira"))};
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
