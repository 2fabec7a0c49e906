#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace vellomira {

// The desktop entries of the installed applications, read once and indexed, so that a window
// or a process finds its application's entry without a look at the disk. The index is read
// again, at the next lookup, after a change in the folders that hold the entries (watched on
// the thread that made the object, which must serve an event loop for it). Lookups are
// thread-safe.
class DesktopEntries {
public:
    struct Entry {
        // The desktop-file id, without ".desktop".
        QString id;
        // The entry's Name, in the session's language.
        QString name;
        bool isTerminal = false;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Over the given data directories ("applications" is looked up inside each), the first
    // taking precedence for an id found in several.
    explicit DesktopEntries(QStringList dataDirectories);
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries&) = delete;
    DesktopEntries& operator=(const DesktopEntries&) = delete;

    // The session's: $XDG_DATA_HOME, then $XDG_DATA_DIRS, as GLib reads them. Made on first use;
    // the first use must come from the main thread.
    static std::shared_ptr<DesktopEntries> session();

    // The entry of that id ("debian-xterm" or "debian-xterm.desktop").
    std::optional<Entry> entry(const QString& id);

    // The entry of a window, matched as desktops match them: the id the window names
    // (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE), then an entry's StartupWMClass equal to the
    // WM_CLASS class or instance name, then an entry whose id is one of those names; the names
    // compared without regard to case.
    std::optional<Entry> forWindow(const std::optional<QString>& namedID, const QString& instance,
                                   const QString& className);

    // The entry of a name an application goes by (a desktop-entry id, its program's or its
    // window class's name): the entry of that id, else the one a window of that class matches.
    std::optional<Entry> forName(const QString& name);

    // How many times the entries were read (for tests of the refresh).
    int readCount() const { return reads_; }

private:
    void readIfStale();
    void read();
    // Whether the folders watched changed.
    bool watch(const QStringList& folders);
    void watchFolders();

    const QStringList dataDirectories_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::atomic<bool> stale_ = true;
    std::atomic<int> reads_ = 0;

    std::mutex mutex_;
    std::vector<Entry> entries_;
    QHash<QString, int> byID_;
    // Lower-case StartupWMClass, and lower-case id.
    QHash<QString, int> byWindowClass_;
    QHash<QString, int> byFoldedID_;
};

} // namespace vellomira
