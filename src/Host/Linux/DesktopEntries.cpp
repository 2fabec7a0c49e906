#include "Host/Linux/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QThread>
#include <gio/gdesktopappinfo.h>

namespace vellomira {

namespace {

QString withoutDesktopSuffix(QString id) {
    if (id.endsWith(QStringLiteral(".desktop"))) {
        id.chop(8);
    }
    return id;
}

// What the index keeps of one entry file, or nothing for an entry that stands for no
// application (hidden, or whose program is not installed, as GLib tells).
std::optional<DesktopEntries::Entry> readDesktopEntryFile(const QString& path, const QString& id,
                                                          QString* startupWMClass) {
    const QByteArray file = QFile::encodeName(path);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.constData());
    if (info == nullptr) {
        return std::nullopt;
    }
    std::optional<DesktopEntries::Entry> entry;
    if (g_desktop_app_info_get_is_hidden(info) == FALSE) {
        entry = DesktopEntries::Entry{};
        entry->id = id;
        const char* name = g_app_info_get_name(G_APP_INFO(info));
        entry->name = name != nullptr ? QString::fromUtf8(name) : QString();
        const QStringList categories =
            QString::fromUtf8(g_desktop_app_info_get_categories(info)).split(QLatin1Char(';'));
        entry->isTerminal = categories.contains(QStringLiteral("TerminalEmulator"));
        const char* wmClass = g_desktop_app_info_get_startup_wm_class(info);
        *startupWMClass = wmClass != nullptr ? QString::fromUtf8(wmClass) : QString();
    }
    g_object_unref(info);
    return entry;
}

} // namespace

DesktopEntries::DesktopEntries(QStringList dataDirectories)
    : dataDirectories_(std::move(dataDirectories)),
      watcher_(std::make_unique<QFileSystemWatcher>()) {
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged,
                     [this] { stale_ = true; });
}

DesktopEntries::~DesktopEntries() = default;

std::shared_ptr<DesktopEntries> DesktopEntries::session() {
    static const std::shared_ptr<DesktopEntries> entries = [] {
        QStringList directories{QString::fromUtf8(g_get_user_data_dir())};
        for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
            directories.append(QString::fromUtf8(*dir));
        }
        return std::make_shared<DesktopEntries>(directories);
    }();
    return entries;
}

bool DesktopEntries::watch(const QStringList& folders) {
    const QStringList watched = watcher_->directories();
    if (QSet<QString>(watched.begin(), watched.end()) ==
        QSet<QString>(folders.begin(), folders.end())) {
        return false;
    }
    if (!watched.isEmpty()) {
        watcher_->removePaths(watched);
    }
    if (!folders.isEmpty()) {
        watcher_->addPaths(folders);
    }
    return true;
}

void DesktopEntries::watchFolders() {
    // The data directories themselves are watched too: an "applications" folder may be made
    // later.
    QStringList folders;
    for (const QString& data : dataDirectories_) {
        if (QFileInfo(data).isDir()) {
            folders.append(data);
        }
        const QString applications = data + QStringLiteral("/applications");
        if (!QFileInfo(applications).isDir()) {
            continue;
        }
        folders.append(applications);
        QDirIterator subfolders(applications, QDir::Dirs | QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
        while (subfolders.hasNext()) {
            folders.append(subfolders.next());
        }
    }
    if (QThread::currentThread() == watcher_->thread()) {
        watch(folders);
        return;
    }
    // The watcher belongs to its thread, which watches them once it gets to it; what changed
    // in a folder it did not watch yet told nobody, so the entries are read again then.
    QMetaObject::invokeMethod(
        watcher_.get(),
        [this, folders] {
            if (watch(folders)) {
                stale_ = true;
            }
        },
        Qt::QueuedConnection);
}

void DesktopEntries::read() {
    std::vector<Entry> entries;
    QHash<QString, int> byID;
    QHash<QString, int> byWindowClass;
    QHash<QString, int> byFoldedID;
    // The folders are watched before they are read: a change made while they are read makes
    // the entries stale again, to be read at the next lookup.
    watchFolders();
    for (const QString& data : dataDirectories_) {
        const QString applications = data + QStringLiteral("/applications");
        if (!QFileInfo(applications).isDir()) {
            continue;
        }
        QDirIterator files(applications, {QStringLiteral("*.desktop")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The id of an entry in a subfolder joins the folders with dashes.
            QString relative = QDir(applications).relativeFilePath(path);
            relative.replace(QLatin1Char('/'), QLatin1Char('-'));
            const QString id = withoutDesktopSuffix(relative);
            if (byID.contains(id)) {
                continue;
            }
            QString startupWMClass;
            std::optional<Entry> entry = readDesktopEntryFile(path, id, &startupWMClass);
            // A hidden entry still hides the same id further down the directories.
            byID.insert(id, entry ? int(entries.size()) : -1);
            if (!entry) {
                continue;
            }
            const int index = int(entries.size());
            entries.push_back(std::move(*entry));
            if (!startupWMClass.isEmpty()) {
                byWindowClass.insert(startupWMClass.toLower(), index);
            }
            byFoldedID.insert(id.toLower(), index);
        }
    }
    {
        std::lock_guard lock(mutex_);
        entries_ = std::move(entries);
        byID_ = std::move(byID);
        byWindowClass_ = std::move(byWindowClass);
        byFoldedID_ = std::move(byFoldedID);
    }
    ++reads_;
}

void DesktopEntries::readIfStale() {
    if (stale_.exchange(false)) {
        read();
    }
}

std::optional<DesktopEntries::Entry> DesktopEntries::entry(const QString& id) {
    readIfStale();
    std::lock_guard lock(mutex_);
    const int index = byID_.value(withoutDesktopSuffix(id), -1);
    return index >= 0 ? std::optional<Entry>(entries_[index]) : std::nullopt;
}

std::optional<DesktopEntries::Entry>
DesktopEntries::forWindow(const std::optional<QString>& namedID, const QString& instance,
                          const QString& className) {
    if (namedID) {
        // KDE's property may hold a path.
        if (auto named = entry(QFileInfo(*namedID).fileName())) {
            return named;
        }
    }
    readIfStale();
    std::lock_guard lock(mutex_);
    for (const QHash<QString, int>* map : {&byWindowClass_, &byFoldedID_}) {
        for (const QString& name : {className, instance}) {
            if (name.isEmpty()) {
                continue;
            }
            const int index = map->value(name.toLower(), -1);
            if (index >= 0) {
                return entries_[index];
            }
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntries::Entry> DesktopEntries::forName(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return forWindow(name, name, name);
}

} // namespace vellomira
