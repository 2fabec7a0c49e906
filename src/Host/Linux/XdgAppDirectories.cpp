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

// Our folder in the system's temporary directory, for when $XDG_RUNTIME_DIR cannot serve.
QString ownTemporaryFolder() {
    // Qt gives no temporary directory when TMPDIR names one that does not exist: the system's
    // is used then, never the root of the file system.
    QString temporary = QDir::tempPath();
    if (temporary.isEmpty()) {
        temporary = QStringLiteral("/tmp");
    }
    return QDir::cleanPath(temporary) + QStringLiteral("/vellomira-") + QString::number(::getuid());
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

QString XdgAppDirectories::settingsDirectory() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/vellomira");
}

std::optional<XdgAppDirectories::ForeignHome> XdgAppDirectories::foreignHome() {
    const QString home = QDir::homePath();
    struct stat info {};
    if (::stat(QFile::encodeName(home).constData(), &info) != 0 || info.st_uid == ::geteuid()) {
        return std::nullopt;
    }
    return ForeignHome{home, info.st_uid};
}

QString XdgAppDirectories::temporaryDirectory() const {
    return temporaryFolder().path;
}

XdgAppDirectories::TemporaryFolder XdgAppDirectories::temporaryFolder() {
    TemporaryFolder folder;
    folder.runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isAbsolute(folder.runtime) && isPrivateDirectory(folder.runtime)) {
        folder.path = QDir::cleanPath(folder.runtime);
        return folder;
    }
    // The shared temporary directory is writable by everyone: a folder of this name made by
    // someone else, or a link, must never be used.
    folder.fallback = ownTemporaryFolder();
    const QByteArray path = QFile::encodeName(folder.fallback);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        folder.problem = TemporaryFolder::Problem::cannotMake;
        folder.error = errno;
        return folder;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        folder.problem = TemporaryFolder::Problem::cannotMake;
        folder.error = errno;
    } else if (info.st_uid != ::getuid()) {
        folder.problem = TemporaryFolder::Problem::otherOwner;
        folder.owner = info.st_uid;
    } else if (S_ISLNK(info.st_mode)) {
        folder.problem = TemporaryFolder::Problem::link;
    } else if (!S_ISDIR(info.st_mode)) {
        folder.problem = TemporaryFolder::Problem::notAFolder;
    } else if ((info.st_mode & 077) != 0) {
        folder.problem = TemporaryFolder::Problem::openToOthers;
    } else {
        folder.path = folder.fallback;
    }
    return folder;
}

QStringList XdgAppDirectories::temporaryFolderPlaces() {
    QStringList places;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isAbsolute(runtime)) {
        places.append(QDir::cleanPath(runtime));
    }
    places.append(ownTemporaryFolder());
    return places;
}

} // namespace vellomira
