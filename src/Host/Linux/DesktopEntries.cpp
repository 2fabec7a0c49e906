#include "Host/Linux/DesktopEntries.h"

#include "Host/Linux/DesktopEntryFile.h"
#include "Host/Linux/RegularFile.h"
#include "Host/Scheduler.h"
#include "Host/WorkQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <map>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vellomira {

namespace {

// Each index the reader hands over, for whoever turns the category on
// (QT_LOGGING_RULES="vellomira.desktop-entries.debug=true"): until the first, windows are named
// by their class, and only the program can tell when it came.
Q_LOGGING_CATEGORY(desktopEntriesLog, "vellomira.desktop-entries", QtWarningMsg)

const QString entrySuffix = QStringLiteral(".desktop");

// Desktop entries are a few kilobytes; a larger file is no entry anyone installed, and reading
// it whole would cost its size in memory.
constexpr qint64 maximumEntryBytes = 1 << 20;

// Installed entries sit at most one folder down ("kde4", "screensavers"): deeper folders are
// someone's mistake or a trap, such as a chain of thousands, and are not looked into.
constexpr int maximumEntryFolderDepth = 3;

// How often the folders that cannot be watched are read again.
constexpr double pollingInterval = 10.0;

// Every how many reads again of the folders that cannot be watched each of their entries is
// looked at, whether or not its folder changed: five minutes. An entry written again in place
// leaves its folder's times as they were (installers rename a new file into place, which changes
// them), and so does one that links to a file elsewhere that was replaced (an application updated
// under Flatpak's exports).
constexpr int readsAgainPerWholeLook = 30;

// Past this many icon names, every folder of the themes is listed once rather than each name
// looked for in each of them.
constexpr qsizetype iconNamesLookedUpOneByOne = 16;

// What a folder of entries tells: an entry added, written, renamed, removed or touched, and
// the folder itself going. A data directory is watched only for its "applications" folder
// being made.
constexpr uint32_t folderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_MASK_ADD;
constexpr uint32_t dataMask = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD;

bool isEntryName(const QString& name) {
    return name.size() > entrySuffix.size() && name.endsWith(entrySuffix);
}

QString withoutDesktopSuffix(QString id) {
    if (id.endsWith(entrySuffix)) {
        id.chop(entrySuffix.size());
    }
    return id;
}

QStringList sessionDataDirectories() {
    QStringList directories{QString::fromUtf8(g_get_user_data_dir())};
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
        directories.append(QString::fromUtf8(*dir));
    }
    return directories;
}

} // namespace

DesktopEntries::Places DesktopEntries::Places::session(const QString& iconTheme) {
    Places places = of(sessionDataDirectories(), iconTheme);
    places.languages.clear();
    for (const gchar* const* language = g_get_language_names_with_category("LC_MESSAGES");
         *language != nullptr; ++language) {
        places.languages.append(QString::fromUtf8(*language));
    }
    places.icons = IconThemes::Folders::of(places.dataDirectories, QDir::homePath());
    return places;
}

DesktopEntries::Places DesktopEntries::Places::of(QStringList dataDirectories,
                                                  const QString& iconTheme) {
    Places places;
    places.dataDirectories = std::move(dataDirectories);
    places.iconTheme = iconTheme;
    places.icons = IconThemes::Folders::of(places.dataDirectories, {});
    return places;
}

struct DesktopEntries::Index {
    std::vector<Entry> entries;
    // -1 for an id that a hidden entry holds.
    QHash<QString, int> byID;
    // Lower-case StartupWMClass, and lower-case id.
    QHash<QString, int> byWindowClass;
    QHash<QString, int> byFoldedID;
};

// What the main thread and the reader share; the reader reaches it only through the scheduler.
struct DesktopEntries::Shared {
    mutable std::mutex mutex;
    // Null until the first read ends.
    std::shared_ptr<const Index> index;

    // Main thread only.
    QSocketNotifier* notifier = nullptr;
    // Starts or stops reading again, every ten seconds, the folders that cannot be watched.
    std::function<void(bool)> poll;
    // Frees an index off the main thread: tens of thousands of entries take milliseconds.
    std::function<void(std::shared_ptr<const Index>)> release;
    std::map<quint64, std::function<void()>> observers;
    quint64 nextObserver = 0;

    void publish(std::shared_ptr<const Index> read) {
        const std::size_t entries = read->entries.size();
        std::shared_ptr<const Index> previous;
        {
            std::lock_guard lock(mutex);
            previous = std::exchange(index, std::move(read));
        }
        if (previous && release) {
            release(std::move(previous));
        }
        qCDebug(desktopEntriesLog).noquote() << QStringLiteral("index of %1 entries").arg(entries);
        // An observer may stop another, or itself, meanwhile.
        std::vector<quint64> ids;
        for (const auto& [id, changed] : observers) {
            ids.push_back(id);
        }
        for (const quint64 id : ids) {
            if (const auto found = observers.find(id); found != observers.end()) {
                const std::function<void()> changed = found->second;
                changed();
            }
        }
    }
};

// The index's own side, run on its work queue only: the folders of entries as last read, their
// watches, and the icons found for them.
class DesktopEntries::Reader {
public:
    Reader(Places places, Scheduler& scheduler, std::weak_ptr<Shared> shared, AddWatch addWatch)
        : places_(std::move(places)), scheduler_(scheduler), shared_(std::move(shared)),
          addWatch_(std::move(addWatch)), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          initError_(fd_ < 0 ? errno : 0),
          dataWatches_(std::size_t(places_.dataDirectories.size()), -1),
          dataUnwatched_(std::size_t(places_.dataDirectories.size()), false) {}
    ~Reader() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Where the folders' changes are told; -1 when they cannot be watched.
    int events() const { return fd_; }

    // Set from the main thread: every loop over folders and files ends at its next turn.
    std::atomic<bool> stopping = false;
    std::atomic<int> filesRead = 0;
    std::atomic<int> foldersListed = 0;
    // Set on the main thread as a read of the folders that cannot be watched is queued, and
    // cleared as it starts: one slower than the period is not queued again behind itself.
    std::atomic<bool> pollQueued = false;

    void readAll() {
        programs_.clear();
        for (int data = 0; data < int(places_.dataDirectories.size()); ++data) {
            scanData(data);
        }
        publishIfChanged();
        tellPolling();
    }

    // Reads again what no watch tells of, each file only if it changed, and a folder only if it
    // changed but now and then; a folder that can be watched by now is watched from then on.
    void readUnwatched() {
        pollQueued = false;
        readingAgain_ = true;
        lookingAtEveryEntry_ = ++readsAgain_ % readsAgainPerWholeLook == 0;
        programs_.clear();
        QSet<int> datas;
        for (int data = 0; data < int(places_.dataDirectories.size()); ++data) {
            if (dataUnwatched_[std::size_t(data)]) {
                datas.insert(data);
            }
        }
        QStringList subfolders;
        for (auto folder = folders_.cbegin(); folder != folders_.cend(); ++folder) {
            if (folder->watch < 0) {
                if (folder->depth == 0) {
                    datas.insert(folder->data);
                } else {
                    subfolders.append(folder.key());
                }
            }
        }
        for (const int data : datas) {
            scanData(data);
        }
        // Above its subfolders, which its read reads too.
        subfolders.sort();
        QStringList read;
        for (const QString& path : std::as_const(subfolders)) {
            const auto folder = folders_.constFind(path);
            if (folder == folders_.cend() || datas.contains(folder->data) ||
                std::any_of(read.cbegin(), read.cend(), [&](const QString& above) {
                    return path.startsWith(above + QLatin1Char('/'));
                })) {
                continue;
            }
            read.append(path);
            // Copied: the read adds folders and removes them. Its lineage is without itself,
            // which the read finds again.
            const QString prefix = folder->prefix;
            scanFolder(path, folder->data, prefix, folder->depth,
                       std::vector(folder->lineage.cbegin(), folder->lineage.cend() - 1));
        }
        readingAgain_ = false;
        publishIfChanged();
        tellPolling();
    }

    // What the folders told since the last time, each changed file read alone.
    void readEvents() {
        programs_.clear();
        bool overflowed = false;
        QSet<int> datas;
        QSet<std::pair<QString, QString>> subfolders;
        QSet<std::pair<QString, QString>> files;
        alignas(inotify_event) char buffer[64 * 1024];
        // A bounded number of reads: a storm of changes is taken in turns, each published.
        for (int turn = 0; turn < 16 && !stopping; ++turn) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_Q_OVERFLOW) != 0) {
                    overflowed = true;
                    continue;
                }
                const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
                note(*event, name, datas, subfolders, files);
            }
        }
        if (overflowed) {
            // What was lost is found by comparing every file with what was read of it.
            for (int data = 0; data < int(places_.dataDirectories.size()); ++data) {
                scanData(data);
            }
        } else {
            for (const int data : datas) {
                scanData(data);
            }
            for (const auto& [folder, name] : subfolders) {
                refreshSubfolder(folder, name);
            }
            for (const auto& [folder, name] : files) {
                refreshFile(folder, name);
            }
        }
        publishIfChanged();
        tellPolling();
        scheduler_.post([shared = shared_] {
            const std::shared_ptr<Shared> alive = shared.lock();
            if (alive && alive->notifier != nullptr) {
                alive->notifier->setEnabled(true);
            }
        });
    }

private:
    // A file as it was read: any write, rename over it or change of its metadata changes it.
    struct Signature {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modified = 0;
        qint64 changed = 0;

        friend bool operator==(const Signature&, const Signature&) = default;
    };

    static Signature signatureOf(const struct stat& info) {
        return {info.st_dev, info.st_ino, info.st_size,
                qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
    }

    struct Record {
        Signature signature;
        DesktopEntryFile file;
        // Its id, and the names windows are matched by, made once as it is read.
        QString id;
        QString foldedID;
        QString foldedClass;
    };
    struct Folder {
        int data = 0;
        // What its entries' ids start with: its path below "applications", dashes between.
        QString prefix;
        int depth = 0;
        // The folders from "applications" down to it, by device and inode.
        std::vector<std::pair<dev_t, ino_t>> lineage;
        int watch = -1;
        // The folder itself as it was when last listed, and whether a read again before found it
        // so too. Once it stood so for a whole period, an entry added or renamed into it since
        // changes its times: the clock they are taken from may be coarse enough for two changes
        // a moment apart to leave the same times, the listing between them.
        Signature listed;
        bool settled = false;
        QHash<QString, Record> files;
        QSet<QString> subfolders;
    };
    // What a watch stands for: a folder of entries, or a data directory (`data` >= 0).
    struct Watched {
        QString path;
        int data = -1;

        friend bool operator==(const Watched&, const Watched&) = default;
    };

    void note(const inotify_event& event, const QString& name, QSet<int>& datas,
              QSet<std::pair<QString, QString>>& subfolders,
              QSet<std::pair<QString, QString>>& files) {
        if ((event.mask & IN_IGNORED) != 0) {
            watches_.remove(event.wd);
            return;
        }
        for (const Watched& watched : watches_.value(event.wd)) {
            if (watched.data >= 0) {
                if (name == QLatin1String("applications")) {
                    datas.insert(watched.data);
                }
                continue;
            }
            const auto folder = folders_.constFind(watched.path);
            if (folder == folders_.cend()) {
                continue;
            }
            if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                // A subfolder's going is told to its parent as well; the top one's only here.
                if (folder->depth == 0) {
                    datas.insert(folder->data);
                }
                continue;
            }
            if (name.isEmpty()) {
                continue;
            }
            if ((event.mask & IN_ISDIR) == 0 && isEntryName(name)) {
                files.insert({watched.path, name});
            } else {
                // A folder, or a link that may lead to one.
                subfolders.insert({watched.path, name});
            }
        }
    }

    bool isInstalled(const QString& program) {
        const auto known = programs_.constFind(program);
        if (known != programs_.cend()) {
            return *known;
        }
        const bool installed = DesktopEntryFile::isInstalled(program);
        programs_.insert(program, installed);
        return installed;
    }

    void scanData(int data) {
        const QString directory = places_.dataDirectories[data];
        const QString applications = directory + QStringLiteral("/applications");
        // Watched first, so that a folder made right after the look below is still heard of.
        watchData(data);
        struct stat info {};
        if (::stat(QFile::encodeName(applications).constData(), &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            scanFolder(applications, data, {}, 0, {});
            unwatchData(data);
        } else {
            removeTree(applications);
        }
    }

    void scanFolder(const QString& path, int data, const QString& prefix, int depth,
                    std::vector<std::pair<dev_t, ino_t>> lineage) {
        if (stopping) {
            return;
        }
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        struct stat self {};
        if (fd < 0 || ::fstat(fd, &self) != 0 ||
            std::find(lineage.begin(), lineage.end(), std::pair(self.st_dev, self.st_ino)) !=
                lineage.end()) {
            // Gone, or a link back to a folder it is in.
            if (fd >= 0) {
                ::close(fd);
            }
            removeTree(path);
            return;
        }
        lineage.emplace_back(self.st_dev, self.st_ino);
        Folder& folder = folders_[path];
        folder.data = data;
        folder.prefix = prefix;
        folder.depth = depth;
        folder.lineage = lineage;
        // Watched before it is listed: a change made while it is read is heard of. A folder
        // replaced by another of the same path leaves its watch on the one that went.
        const int watched = watch(path, -1, folderMask);
        if (folder.watch >= 0 && folder.watch != watched) {
            unwatch(folder.watch, {path, -1});
        }
        // One watched from now on may have had an entry written again in place meanwhile.
        const bool newlyWatched = folder.watch < 0 && watched >= 0;
        folder.watch = watched;
        const Signature itself = signatureOf(self);
        const bool unchanged = readingAgain_ && !newlyWatched && folder.listed == itself;
        if (unchanged && folder.settled && !lookingAtEveryEntry_) {
            ::close(fd);
            // Its subfolders change on their own, each with times of its own.
            const QSet<QString> subfolders = folder.subfolders;
            for (const QString& subfolder : subfolders) {
                scanFolder(path + QLatin1Char('/') + subfolder, data,
                           prefix + subfolder + QLatin1Char('-'), depth + 1, lineage);
            }
            return;
        }
        folder.listed = itself;
        folder.settled = unchanged;
        ++foldersListed;
        DIR* listing = ::fdopendir(fd);
        if (listing == nullptr) {
            ::close(fd);
            return;
        }
        QSet<QString> files;
        QSet<QString> subfolders;
        while (const dirent* item = ::readdir(listing)) {
            if (stopping) {
                ::closedir(listing);
                return;
            }
            const QString name = QFile::decodeName(item->d_name);
            if (name == QLatin1String(".") || name == QLatin1String("..")) {
                continue;
            }
            const bool isEntry = isEntryName(name);
            if (item->d_type == DT_DIR) {
                if (depth < maximumEntryFolderDepth) {
                    subfolders.insert(name);
                }
                continue;
            }
            // Only an entry, or a link that may lead to a folder, needs a closer look.
            if (!isEntry && item->d_type != DT_LNK && item->d_type != DT_UNKNOWN) {
                continue;
            }
            struct stat info {};
            if (::fstatat(fd, item->d_name, &info, 0) != 0) {
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                if (depth < maximumEntryFolderDepth) {
                    subfolders.insert(name);
                }
            } else if (isEntry) {
                files.insert(name);
                update(folder, fd, QByteArray(item->d_name), name, info);
            }
        }
        ::closedir(listing);
        for (auto it = folder.files.begin(); it != folder.files.end();) {
            if (files.contains(it.key())) {
                ++it;
            } else {
                it = folder.files.erase(it);
                changed_ = true;
            }
        }
        const QSet<QString> before = std::exchange(folder.subfolders, subfolders);
        // `folder` is not used past here: the calls below add and remove folders.
        for (const QString& gone : before - subfolders) {
            removeTree(path + QLatin1Char('/') + gone);
        }
        for (const QString& subfolder : subfolders) {
            scanFolder(path + QLatin1Char('/') + subfolder, data,
                       prefix + subfolder + QLatin1Char('-'), depth + 1, lineage);
        }
    }

    void refreshSubfolder(const QString& parentPath, const QString& name) {
        const auto parent = folders_.find(parentPath);
        if (parent == folders_.end()) {
            return;
        }
        const QString path = parentPath + QLatin1Char('/') + name;
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            parent->depth < maximumEntryFolderDepth) {
            parent->subfolders.insert(name);
            const Folder copied = *parent;
            scanFolder(path, copied.data, copied.prefix + name + QLatin1Char('-'), copied.depth + 1,
                       copied.lineage);
        } else if (parent->subfolders.remove(name)) {
            removeTree(path);
        }
    }

    void refreshFile(const QString& folderPath, const QString& name) {
        const auto folder = folders_.find(folderPath);
        if (folder == folders_.end()) {
            return;
        }
        const QString path = folderPath + QLatin1Char('/') + name;
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
            if (folder->files.remove(name)) {
                changed_ = true;
            }
        } else if (S_ISDIR(info.st_mode)) {
            if (folder->files.remove(name)) {
                changed_ = true;
            }
            refreshSubfolder(folderPath, name);
        } else {
            update(*folder, AT_FDCWD, QFile::encodeName(path), name, info);
        }
    }

    // Reads the entry file again unless it is as it was read last: `file` in the open folder
    // `at`, or its path with AT_FDCWD.
    void update(Folder& folder, int at, const QByteArray& file, const QString& name,
                const struct stat& info) {
        const Signature signature = signatureOf(info);
        const auto known = folder.files.find(name);
        if (known != folder.files.end() && known->signature == signature) {
            return;
        }
        // Anything but a regular file of an entry's size stands for no application: a pipe
        // would hold the read for good, a device never end.
        DesktopEntryFile entry;
        if (S_ISREG(info.st_mode) && info.st_size <= maximumEntryBytes) {
            if (const std::optional<QByteArray> text =
                    RegularFile::readAt(at, file, maximumEntryBytes)) {
                entry = DesktopEntryFile::parse(
                    *text, places_.languages, [this](const QString& p) { return isInstalled(p); });
                ++filesRead;
            }
        }
        if (known == folder.files.end() || !(known->file == entry)) {
            changed_ = true;
        }
        const QString id = folder.prefix + withoutDesktopSuffix(name);
        const QString foldedClass = entry.startupWMClass.toLower();
        folder.files.insert(name,
                            Record{signature, std::move(entry), id, id.toLower(), foldedClass});
    }

    void removeTree(const QString& path) {
        const QString below = path + QLatin1Char('/');
        for (auto it = folders_.begin(); it != folders_.end();) {
            if (it.key() != path && !it.key().startsWith(below)) {
                ++it;
                continue;
            }
            if (!it->files.isEmpty()) {
                changed_ = true;
            }
            unwatch(it->watch, {it.key(), -1});
            it = folders_.erase(it);
        }
    }

    // The watch's descriptor, or -1 with the reason in `watchError_`.
    int watch(const QString& path, int data, uint32_t mask) {
        if (fd_ < 0) {
            watchError_ = initError_;
            return -1;
        }
        const int wd = addWatch_(fd_, QFile::encodeName(path).constData(), mask);
        if (wd < 0) {
            watchError_ = errno;
        } else {
            // A folder reached by two paths is one watch, told once for both.
            std::vector<Watched>& targets = watches_[wd];
            const Watched watched{path, data};
            if (std::find(targets.begin(), targets.end(), watched) == targets.end()) {
                targets.push_back(watched);
            }
        }
        return wd;
    }

    void unwatch(int wd, const Watched& watched) {
        const auto targets = watches_.find(wd);
        if (targets == watches_.end()) {
            return;
        }
        std::erase(*targets, watched);
        if (targets->empty()) {
            watches_.erase(targets);
            ::inotify_rm_watch(fd_, wd);
        }
    }

    // A data directory is watched only while it has no "applications" folder, so that the
    // other programs' files in it wake nobody.
    void watchData(int data) {
        if (dataWatches_[data] < 0) {
            dataWatches_[data] = watch(places_.dataDirectories[data], data, dataMask);
            // One that is not there holds nothing to read; one that is, unwatched, is looked
            // into again for its "applications" folder.
            dataUnwatched_[std::size_t(data)] =
                dataWatches_[data] < 0 && watchError_ != ENOENT && watchError_ != ENOTDIR;
        }
    }
    void unwatchData(int data) {
        dataUnwatched_[std::size_t(data)] = false;
        if (dataWatches_[data] >= 0) {
            unwatch(std::exchange(dataWatches_[data], -1), {places_.dataDirectories[data], data});
        }
    }

    // Has the main thread read the folders that cannot be watched again, every ten seconds,
    // while there are any: a tray program idle otherwise wakes for nothing.
    void tellPolling() {
        const qsizetype unwatched =
            std::count(dataUnwatched_.cbegin(), dataUnwatched_.cend(), true) +
            std::count_if(folders_.cbegin(), folders_.cend(),
                          [](const Folder& folder) { return folder.watch < 0; });
        if (stopping || (unwatched > 0) == polling_) {
            return;
        }
        polling_ = unwatched > 0;
        if (polling_) {
            qCDebug(desktopEntriesLog).noquote()
                << QStringLiteral("%1 of the folders cannot be watched (%2): read again every %3 s")
                       .arg(unwatched)
                       .arg(QString::fromLocal8Bit(std::strerror(watchError_)))
                       .arg(pollingInterval);
        } else {
            qCDebug(desktopEntriesLog) << "every folder watched";
        }
        scheduler_.post([shared = shared_, polling = polling_] {
            const std::shared_ptr<Shared> alive = shared.lock();
            if (alive && alive->poll) {
                alive->poll(polling);
            }
        });
    }

    // Whether a folder of the icon themes changed since an icon was not found in them.
    bool iconsMayBeFound() {
        if (!icons_ || std::none_of(iconFiles_.cbegin(), iconFiles_.cend(),
                                    [](const QString& file) { return file.isEmpty(); })) {
            return false;
        }
        return icons_->stamp() != iconStamp_;
    }

    // Finds the icons of these entries that were not looked for yet, or all of them again
    // when the themes changed since one was not found.
    template <typename Entries>
    void findIcons(const Entries& entries) {
        if (!icons_ || iconsMayBeFound()) {
            icons_.emplace(places_.icons, places_.iconTheme);
            iconStamp_ = icons_->stamp();
            iconFiles_.clear();
        }
        QSet<QString> wanted;
        for (const auto& chosen : entries) {
            const QString& icon = chosen.record->file.icon;
            if (chosen.record->file.isApplication && !icon.isEmpty() &&
                !icon.startsWith(QLatin1Char('/')) && !iconFiles_.contains(icon)) {
                wanted.insert(icon);
            }
        }
        if (wanted.size() > iconNamesLookedUpOneByOne) {
            const QHash<QString, QString> found = icons_->find(wanted);
            for (const QString& name : wanted) {
                iconFiles_.insert(name, found.value(name));
            }
        } else {
            for (const QString& name : wanted) {
                iconFiles_.insert(name, icons_->find(name).value_or(QString()));
            }
        }
        // The names of entries that went are let go once they are many.
        if (iconFiles_.size() > 2 * entries.size() + iconNamesLookedUpOneByOne) {
            QSet<QString> used;
            for (const auto& chosen : entries) {
                used.insert(chosen.record->file.icon);
            }
            iconFiles_.removeIf([&](const auto& known) { return !used.contains(known.key()); });
        }
    }

    QString iconFile(const QString& icon) const {
        return icon.startsWith(QLatin1Char('/')) ? icon : iconFiles_.value(icon);
    }

    void publishIfChanged() {
        if (stopping || (published_ && !changed_ && !iconsMayBeFound())) {
            return;
        }
        changed_ = false;
        published_ = true;
        scheduler_.post([shared = shared_, index = build()] {
            if (const std::shared_ptr<Shared> alive = shared.lock()) {
                alive->publish(index);
            }
        });
    }

    // The index of what the folders hold: linear in the entries.
    std::shared_ptr<const Index> build() {
        // For each id, the entry of the first data directory; within one, of the first path.
        struct Chosen {
            int data = 0;
            const QString* folder = nullptr;
            const QString* name = nullptr;
            const Record* record = nullptr;
        };
        QHash<QString, Chosen> chosen;
        for (auto folder = folders_.cbegin(); folder != folders_.cend(); ++folder) {
            for (auto file = folder->files.cbegin(); file != folder->files.cend(); ++file) {
                const Chosen candidate{folder->data, &folder.key(), &file.key(), &*file};
                const auto existing = chosen.find(file->id);
                if (existing == chosen.end()) {
                    chosen.insert(file->id, candidate);
                } else if (std::tie(candidate.data, *candidate.folder, *candidate.name) <
                           std::tie(existing->data, *existing->folder, *existing->name)) {
                    *existing = candidate;
                }
            }
        }
        findIcons(chosen);

        auto index = std::make_shared<Index>();
        index->entries.reserve(std::size_t(chosen.size()));
        index->byID.reserve(chosen.size());
        std::vector<int> dataOf;
        dataOf.reserve(std::size_t(chosen.size()));
        // A name several entries claim goes to the one of the first data directory, then of
        // the first id, whatever order the folders were read in.
        const auto claim = [&](QHash<QString, int>& names, const QString& name, int at) {
            const auto held = names.find(name);
            if (held == names.end()) {
                names.insert(name, at);
            } else if (std::tie(dataOf[std::size_t(at)], index->entries[std::size_t(at)].id) <
                       std::tie(dataOf[std::size_t(*held)],
                                index->entries[std::size_t(*held)].id)) {
                *held = at;
            }
        };
        for (const Chosen& entry : chosen) {
            const Record& record = *entry.record;
            if (!record.file.isApplication) {
                // A hidden entry still hides the same id further down the directories.
                index->byID.insert(record.id, -1);
                continue;
            }
            const int at = int(index->entries.size());
            index->entries.push_back(
                {record.id, record.file.name, record.file.isTerminal, iconFile(record.file.icon)});
            dataOf.push_back(entry.data);
            index->byID.insert(record.id, at);
            if (!record.foldedClass.isEmpty()) {
                claim(index->byWindowClass, record.foldedClass, at);
            }
            claim(index->byFoldedID, record.foldedID, at);
        }
        return index;
    }

    const Places places_;
    Scheduler& scheduler_;
    const std::weak_ptr<Shared> shared_;
    const AddWatch addWatch_;
    const int fd_;
    // Why no folder can be watched, when `fd_` is -1.
    const int initError_;
    // Why the last watch that failed did.
    int watchError_ = 0;
    QHash<QString, Folder> folders_;
    QHash<int, std::vector<Watched>> watches_;
    std::vector<int> dataWatches_;
    // The data directories without an "applications" folder that cannot be watched for one.
    std::vector<bool> dataUnwatched_;
    // Whether the main thread was told to read the unwatched folders again.
    bool polling_ = false;
    bool changed_ = false;
    bool published_ = false;
    // A read again of the folders that cannot be watched is under way, and whether it looks at
    // every entry of theirs; how many were made.
    bool readingAgain_ = false;
    bool lookingAtEveryEntry_ = false;
    int readsAgain_ = 0;
    // Whether each program named was found, within one read.
    QHash<QString, bool> programs_;
    std::optional<IconThemes> icons_;
    qint64 iconStamp_ = 0;
    // The file found for each icon name; empty for one not found.
    QHash<QString, QString> iconFiles_;
};

DesktopEntries::DesktopEntries(Places places, Scheduler& scheduler,
                               std::unique_ptr<WorkQueue> queue, AddWatch addWatch)
    : places_(std::move(places)), scheduler_(scheduler), shared_(std::make_shared<Shared>()),
      reader_(
          std::make_shared<Reader>(places_, scheduler_, shared_,
                                   addWatch ? std::move(addWatch) : AddWatch(::inotify_add_watch))),
      queue_(std::move(queue)) {
    shared_->release = [queue = queue_.get()](std::shared_ptr<const Index> released) {
        queue->async([released = std::move(released)] {});
    };
    shared_->poll = [this](bool unwatched) { poll(unwatched); };
    if (reader_->events() >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(reader_->events(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { folderEvents(); });
        shared_->notifier = notifier_.get();
    }
    readAll();
}

void DesktopEntries::readAll() {
    queue_->async([reader = std::weak_ptr<Reader>(reader_)] {
        if (const std::shared_ptr<Reader> alive = reader.lock()) {
            alive->readAll();
        }
    });
}

void DesktopEntries::poll(bool unwatched) {
    if (!unwatched) {
        polling_.cancel();
    } else if (!polling_.isActive()) {
        // Too many watches already (the system counts them per user), or none to be had: what
        // changed is found by comparing each file with what was read of it.
        polling_ = ScopedTimer(scheduler_, scheduler_.scheduleRepeating(pollingInterval, [this] {
            if (reader_->pollQueued.exchange(true)) {
                return;
            }
            queue_->async([reader = std::weak_ptr<Reader>(reader_)] {
                if (const std::shared_ptr<Reader> alive = reader.lock()) {
                    alive->readUnwatched();
                }
            });
        }));
    }
}

DesktopEntries::~DesktopEntries() {
    reader_->stopping = true;
    shared_->notifier = nullptr;
    shared_->release = nullptr;
    shared_->poll = nullptr;
    polling_.cancel();
    notifier_.reset();
    // Runs what is queued, each task ending at once, and waits for the one under way.
    queue_.reset();
    reader_.reset();
}

void DesktopEntries::folderEvents() {
    // Told again once the reader has taken in what is there: meanwhile the changes gather, and
    // the main thread reads none of them.
    notifier_->setEnabled(false);
    queue_->async([reader = std::weak_ptr<Reader>(reader_)] {
        if (const std::shared_ptr<Reader> alive = reader.lock()) {
            alive->readEvents();
        }
    });
}

std::shared_ptr<const DesktopEntries::Index> DesktopEntries::index() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->index;
}

bool DesktopEntries::isRead() const {
    return index() != nullptr;
}

int DesktopEntries::filesRead() const {
    return reader_->filesRead;
}

int DesktopEntries::foldersListed() const {
    return reader_->foldersListed;
}

std::shared_ptr<void> DesktopEntries::observe(std::function<void()> changed) {
    const quint64 id = shared_->nextObserver++;
    shared_->observers.emplace(id, std::move(changed));
    return std::shared_ptr<void>(nullptr, [shared = std::weak_ptr<Shared>(shared_), id](void*) {
        if (const std::shared_ptr<Shared> alive = shared.lock()) {
            alive->observers.erase(id);
        }
    });
}

std::optional<DesktopEntries::Entry> DesktopEntries::entry(const QString& id) const {
    const std::shared_ptr<const Index> read = index();
    if (!read) {
        return std::nullopt;
    }
    const int at = read->byID.value(withoutDesktopSuffix(id), -1);
    return at >= 0 ? std::optional<Entry>(read->entries[std::size_t(at)]) : std::nullopt;
}

std::optional<DesktopEntries::Entry>
DesktopEntries::forWindow(const std::optional<QString>& namedID, const QString& instance,
                          const QString& className) const {
    const std::shared_ptr<const Index> read = index();
    if (!read) {
        return std::nullopt;
    }
    if (namedID) {
        // KDE's property may hold a path.
        const int at = read->byID.value(withoutDesktopSuffix(QFileInfo(*namedID).fileName()), -1);
        if (at >= 0) {
            return read->entries[std::size_t(at)];
        }
    }
    for (const QHash<QString, int>* names : {&read->byWindowClass, &read->byFoldedID}) {
        for (const QString& name : {className, instance}) {
            if (name.isEmpty()) {
                continue;
            }
            const int at = names->value(name.toLower(), -1);
            if (at >= 0) {
                return read->entries[std::size_t(at)];
            }
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntries::Entry> DesktopEntries::forName(const QString& name) const {
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return forWindow(name, name, name);
}

} // namespace vellomira
