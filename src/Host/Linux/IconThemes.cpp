#include "Host/Linux/IconThemes.h"

#include "Host/Linux/KeyFile.h"
#include "Host/Linux/RegularFile.h"

#include <QFile>
#include <dirent.h>
#include <sys/stat.h>

namespace vellomira {

namespace {

// In the order a theme's folder prefers them.
constexpr std::array<QLatin1StringView, 3> pictureExtensions = {
    QLatin1StringView("png"), QLatin1StringView("svg"), QLatin1StringView("xpm")};

// Enough for the largest row the program shows an application's icon in (40 points) on a
// screen of double density.
constexpr int wantedPixels = 96;
constexpr int scalableRank = 10000;
constexpr int smallRank = 20000;

// An index.theme lists hundreds of folders at most.
constexpr qint64 maximumThemeIndexBytes = 1 << 20;

bool isThemeFolder(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isPictureFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// How well a folder's pictures suit, lower being better: rasters big enough, the smallest
// first; then scalable pictures; then smaller rasters, the largest first. Nothing for a folder
// its theme gives no size.
std::optional<int> folderSizeRank(const KeyFile& index, const QString& folder) {
    bool valid = false;
    const int size = index.value(folder, QStringLiteral("Size")).value_or(QString()).toInt(&valid);
    if (!valid || size <= 0) {
        return std::nullopt;
    }
    if (index.value(folder, QStringLiteral("Type")) == QStringLiteral("Scalable")) {
        return scalableRank;
    }
    const int scale =
        std::max(1, index.value(folder, QStringLiteral("Scale")).value_or(QString()).toInt(&valid));
    const int pixels = std::min(size * std::min(scale, 8), scalableRank - 1);
    return pixels >= wantedPixels ? pixels : smallRank + wantedPixels - pixels;
}

QStringList themeList(const std::optional<QString>& value) {
    QStringList items;
    for (const QString& item : value.value_or(QString()).split(QLatin1Char(','))) {
        if (!item.trimmed().isEmpty()) {
            items.append(item.trimmed());
        }
    }
    return items;
}

} // namespace

IconThemes::Folders IconThemes::Folders::of(const QStringList& dataDirectories,
                                            const QString& home) {
    Folders folders;
    if (!home.isEmpty()) {
        folders.bases.append(home + QStringLiteral("/.icons"));
    }
    for (const QString& data : dataDirectories) {
        folders.bases.append(data + QStringLiteral("/icons"));
    }
    folders.loose = folders.bases;
    for (const QString& data : dataDirectories) {
        folders.loose.append(data + QStringLiteral("/pixmaps"));
    }
    return folders;
}

IconThemes::IconThemes(Folders folders, const QString& theme) {
    // hicolor comes last whoever inherits from it.
    QSet<QString> seen{QStringLiteral("hicolor")};
    addTheme(theme, folders, seen);
    addTheme(QStringLiteral("Adwaita"), folders, seen);
    seen.remove(QStringLiteral("hicolor"));
    addTheme(QStringLiteral("hicolor"), folders, seen);
    int order = 0;
    for (const QString& folder : folders.loose) {
        if (isThemeFolder(folder)) {
            loose_.push_back({folder, 0, order++});
            watched_.append(folder);
        }
    }
}

void IconThemes::addTheme(const QString& name, const Folders& folders, QSet<QString>& seen) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || seen.contains(name)) {
        return;
    }
    seen.insert(name);
    QStringList roots;
    std::optional<QByteArray> index;
    for (const QString& base : folders.bases) {
        const QString root = base + QLatin1Char('/') + name;
        if (!isThemeFolder(root)) {
            continue;
        }
        roots.append(root);
        if (!index) {
            index =
                RegularFile::read(root + QStringLiteral("/index.theme"), maximumThemeIndexBytes);
        }
    }
    // A folder without an index is no theme.
    if (!index) {
        return;
    }
    const KeyFile file(*index);
    const QString group = QStringLiteral("Icon Theme");
    Theme theme{name, {}};
    int order = 0;
    QSet<QString> described;
    for (const QString& folder :
         themeList(file.value(group, QStringLiteral("Directories"))) +
             themeList(file.value(group, QStringLiteral("ScaledDirectories")))) {
        const std::optional<int> rank = folderSizeRank(file, folder);
        if (!rank || described.contains(folder)) {
            continue;
        }
        described.insert(folder);
        for (const QString& root : roots) {
            const QString path = root + QLatin1Char('/') + folder;
            if (isThemeFolder(path)) {
                theme.folders.push_back({path, *rank, order++});
                watched_.append(path);
            }
        }
    }
    watched_.append(roots);
    themes_.push_back(std::move(theme));
    for (const QString& parent : themeList(file.value(group, QStringLiteral("Inherits")))) {
        addTheme(parent, folders, seen);
    }
}

void IconThemes::consider(std::optional<Candidate>& best, const Folder& folder, int extension,
                          const QString& path) {
    const int order = folder.order * int(pictureExtensions.size()) + extension;
    if (!best || std::pair(folder.rank, order) < std::pair(best->rank, best->order)) {
        best = Candidate{folder.rank, order, path};
    }
}

std::optional<QString> IconThemes::find(const QString& name) const {
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    const auto lookIn = [&](const std::vector<Folder>& folders) {
        std::optional<Candidate> best;
        for (const Folder& folder : folders) {
            for (int e = 0; e < int(pictureExtensions.size()); ++e) {
                const QString path =
                    folder.path + QLatin1Char('/') + name + QLatin1Char('.') + pictureExtensions[e];
                if (isPictureFile(path)) {
                    consider(best, folder, e, path);
                }
            }
        }
        return best;
    };
    for (const Theme& theme : themes_) {
        if (const std::optional<Candidate> best = lookIn(theme.folders)) {
            return best->path;
        }
    }
    if (const std::optional<Candidate> best = lookIn(loose_)) {
        return best->path;
    }
    return std::nullopt;
}

QHash<QString, QString> IconThemes::find(const QSet<QString>& names) const {
    QHash<QString, QString> found;
    const auto lookIn = [&](const std::vector<Folder>& folders) {
        QHash<QString, std::optional<Candidate>> best;
        for (const Folder& folder : folders) {
            DIR* listing = ::opendir(QFile::encodeName(folder.path).constData());
            if (listing == nullptr) {
                continue;
            }
            while (const dirent* item = ::readdir(listing)) {
                if (item->d_type == DT_DIR) {
                    continue;
                }
                const QString file = QFile::decodeName(item->d_name);
                const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
                const auto extension = std::find(pictureExtensions.begin(), pictureExtensions.end(),
                                                 QStringView(file).sliced(dot + 1));
                if (dot <= 0 || extension == pictureExtensions.end()) {
                    continue;
                }
                const QString name = file.left(dot);
                if (!names.contains(name) || found.contains(name)) {
                    continue;
                }
                const QString path = folder.path + QLatin1Char('/') + file;
                // A link, or a file system that does not tell, may name something else than a
                // picture; looked at only for the names wanted.
                if (item->d_type != DT_REG && !isPictureFile(path)) {
                    continue;
                }
                consider(best[name], folder, int(extension - pictureExtensions.begin()), path);
            }
            ::closedir(listing);
        }
        for (auto it = best.cbegin(); it != best.cend(); ++it) {
            found.insert(it.key(), (*it)->path);
        }
    };
    for (const Theme& theme : themes_) {
        if (found.size() == names.size()) {
            break;
        }
        lookIn(theme.folders);
    }
    if (found.size() < names.size()) {
        lookIn(loose_);
    }
    return found;
}

qint64 IconThemes::stamp() const {
    quint64 stamp = 0;
    for (const QString& folder : watched_) {
        struct stat info {};
        const bool there = ::stat(QFile::encodeName(folder).constData(), &info) == 0;
        const quint64 changed =
            there ? quint64(info.st_mtim.tv_sec) * 1000000000u + quint64(info.st_mtim.tv_nsec) : 1;
        stamp = stamp * 1099511628211u + changed;
    }
    return qint64(stamp);
}

QStringList IconThemes::themes() const {
    QStringList names;
    for (const Theme& theme : themes_) {
        names.append(theme.name);
    }
    return names;
}

} // namespace vellomira
