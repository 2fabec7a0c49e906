#include "Host/Linux/XdgAppDirectories.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomira {

namespace {

// A directory (not a link to one) owned by this user that nobody else can enter.
bool isPrivateDirectory(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool isAbsolute(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path);
}

} // namespace

QString XdgAppDirectories::dataDirectory() const {
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG base-directory rules call a relative value invalid: it is ignored.
    if (isAbsolute(configured)) {
        return QDir::cleanPath(configured);
    }
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

QString XdgAppDirectories::temporaryDirectory() const {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isAbsolute(runtime) && isPrivateDirectory(runtime)) {
        return QDir::cleanPath(runtime);
    }
    // The shared temporary directory is writable by everyone: a folder of this name made by
    // someone else, or a link, must never be used.
    const QString ours = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/vellomira-") +
                         QString::number(::getuid());
    const QByteArray path = QFile::encodeName(ours);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return isPrivateDirectory(ours) ? ours : QString();
}

} // namespace vellomira
