#include "Host/Linux/InotifyPathWatcher.h"

#include "Host/Scheduler.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vellomira {

namespace {

// One mask for every folder and file watched: inotify keeps one per file, however many paths
// share it. Events of a folder's other entries are told too, and passed over here.
constexpr uint32_t watchedEvents =
    IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// What tells the file at `path` from one that took its place, for a look made now and then:
// a file made anew may get the inode number of one removed a moment before, never its change
// time as well.
quint64 pathSignature(const QByteArray& path) {
    struct stat found {};
    if (::lstat(path.constData(), &found) != 0) {
        return 0;
    }
    return quint64(found.st_dev) * 1000003 ^ quint64(found.st_ino) * 7919 ^
           quint64(found.st_ctim.tv_sec) * 1000000007 ^ quint64(found.st_ctim.tv_nsec);
}

} // namespace

// A path, watched in its folder and in the folder above: the removal of a folder that a program
// holds open is told only in the folder that held it, since the folder itself goes only once it
// is let go.
struct InotifyPathWatcher::Entry {
    QByteArray path;
    QByteArray folder;
    QByteArray name;
    QByteArray above;
    QByteArray folderName;
    std::function<void()> changed;
    int ownWatch = -1;
    int folderWatch = -1;
    int aboveWatch = -1;
    Scheduler::TimerID poll = 0;
};

struct InotifyPathWatcher::State {
    explicit State(Scheduler& timers)
        : scheduler(timers), events(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~State() {
        for (auto& [id, entry] : entries) {
            scheduler.cancel(entry.poll);
        }
        if (events >= 0) {
            ::close(events);
        }
    }

    Scheduler& scheduler;
    const int events;
    std::map<quint64, Entry> entries;
    // How many of the paths' watches each inotify watch serves.
    std::map<int, int> uses;
    quint64 next = 1;

    // The inotify watch of `path`, or -1.
    int addWatch(const QByteArray& path, int* error) {
        const int watch =
            events < 0 ? -1 : ::inotify_add_watch(events, path.constData(), watchedEvents);
        if (watch < 0) {
            *error = events < 0 ? EMFILE : errno;
            return -1;
        }
        ++uses[watch];
        return watch;
    }

    void releaseWatch(int& watch) {
        if (watch < 0) {
            return;
        }
        const auto found = uses.find(std::exchange(watch, -1));
        // Gone already when the kernel dropped it with its file.
        if (found != uses.end() && --found->second == 0) {
            ::inotify_rm_watch(events, found->first);
            uses.erase(found);
        }
    }

    void disarm(Entry& entry) {
        releaseWatch(entry.ownWatch);
        releaseWatch(entry.folderWatch);
        releaseWatch(entry.aboveWatch);
        scheduler.cancel(std::exchange(entry.poll, 0));
    }

    // Watches the path as things are now: its file, its folder and the folder above, or those
    // of them that are there (the one above tells when the rest comes), or else looks at the
    // path and its folder now and then.
    void arm(quint64 id, Entry& entry) {
        disarm(entry);
        int aboveError = 0;
        int folderError = 0;
        int ownError = 0;
        entry.aboveWatch = addWatch(entry.above, &aboveError);
        entry.folderWatch = addWatch(entry.folder, &folderError);
        entry.ownWatch = addWatch(entry.path, &ownError);
        const bool folderWatched = entry.folderWatch >= 0 || folderError == ENOENT;
        const bool ownWatched = entry.ownWatch >= 0 || ownError == ENOENT;
        if (entry.aboveWatch >= 0 && folderWatched && ownWatched) {
            return;
        }
        releaseWatch(entry.ownWatch);
        releaseWatch(entry.folderWatch);
        releaseWatch(entry.aboveWatch);
        entry.poll = scheduler.watch(
            pollInterval,
            [path = entry.path, folder = entry.folder] {
                return qint64(pathSignature(path) * 31 + pathSignature(folder));
            },
            [this, id] { tell({id}); });
    }

    void remove(quint64 id) {
        const auto found = entries.find(id);
        if (found != entries.end()) {
            disarm(found->second);
            entries.erase(found);
        }
    }

    // Tells each entry, then watches it again as things are now. A handler may end any watch,
    // its own included, or make new ones.
    void tell(const std::set<quint64>& ids) {
        for (const quint64 id : ids) {
            const auto found = entries.find(id);
            if (found == entries.end()) {
                continue;
            }
            const std::function<void()> changed = found->second.changed;
            changed();
            const auto still = entries.find(id);
            if (still != entries.end()) {
                arm(id, still->second);
            }
        }
    }

    void readEvents() {
        std::set<quint64> told;
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = ::read(events, buffer, sizeof buffer);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_IGNORED) != 0) {
                    // The kernel let the watch go with its file: no entry may release it again.
                    uses.erase(event->wd);
                }
                const QByteArray name = event->len > 0 ? QByteArray(event->name) : QByteArray();
                for (auto& [id, entry] : entries) {
                    const bool overflowed = (event->mask & IN_Q_OVERFLOW) != 0;
                    const bool own = event->wd == entry.ownWatch && name.isEmpty();
                    const bool inFolder =
                        event->wd == entry.folderWatch && (name.isEmpty() || name == entry.name);
                    const bool above = event->wd == entry.aboveWatch && name == entry.folderName;
                    if (overflowed || own || inFolder || above) {
                        told.insert(id);
                    }
                    if ((event->mask & IN_IGNORED) != 0) {
                        for (int* watch :
                             {&entry.ownWatch, &entry.folderWatch, &entry.aboveWatch}) {
                            *watch = *watch == event->wd ? -1 : *watch;
                        }
                    }
                }
            }
        }
        tell(told);
    }
};

class InotifyPathWatcher::Handle final : public PathWatcher::Watch {
public:
    Handle(std::weak_ptr<State> state, quint64 id) : state_(std::move(state)), id_(id) {}
    ~Handle() override {
        if (const std::shared_ptr<State> state = state_.lock()) {
            state->remove(id_);
        }
    }

private:
    std::weak_ptr<State> state_;
    quint64 id_;
};

InotifyPathWatcher::InotifyPathWatcher(Scheduler& scheduler)
    : state_(std::make_shared<State>(scheduler)) {
    if (state_->events >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(state_->events, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                         [state = state_.get()] { state->readEvents(); });
    }
}

InotifyPathWatcher::~InotifyPathWatcher() = default;

std::unique_ptr<PathWatcher::Watch> InotifyPathWatcher::watch(const QString& path,
                                                              std::function<void()> changed) {
    const quint64 id = state_->next++;
    Entry& entry = state_->entries[id];
    entry.path = QFile::encodeName(path);
    const QFileInfo info(path);
    entry.folder = QFile::encodeName(info.path());
    entry.name = QFile::encodeName(info.fileName());
    const QFileInfo folder(info.path());
    entry.above = QFile::encodeName(folder.path());
    entry.folderName = QFile::encodeName(folder.fileName());
    entry.changed = std::move(changed);
    state_->arm(id, entry);
    return std::make_unique<Handle>(state_, id);
}

int InotifyPathWatcher::polledPaths() const {
    int polled = 0;
    for (const auto& [id, entry] : state_->entries) {
        polled += entry.poll != 0 ? 1 : 0;
    }
    return polled;
}

} // namespace vellomira
