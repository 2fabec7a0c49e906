#pragma once

#include "Host/Linux/IconThemes.h"
#include "Host/Scheduler.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace vellomira {

class WorkQueue;

// The desktop entries of the installed applications, indexed so that a window or a process
// finds its application's entry, and the entry its icon, without a look at the disk. The index
// is read on a work queue of its own, at once when made, and kept up to date there by what
// changes in the folders that hold the entries: a file added, changed or removed is read alone.
// Lookups answer at once, from any thread, with what was read last (nothing before the first
// read ends); whoever needs the later answer is told on the main thread when the index changed.
// A folder the system lets it watch no longer (the user's watches used up by an editor or a
// sync tool, or none to be had at all) is looked at again every ten seconds, until a watch can
// be added for it again: listed only if it changed (an entry added, removed or renamed into it),
// each of its files read only if it changed, and every entry looked at every five minutes.
//
// Entries follow the rules the desktop reads them by: an entry in a subfolder has the folder in
// its id, joined with a dash; an id found in several data directories is the first one's, and a
// hidden entry hides it further down. What no desktop installs is passed over: an entry file
// larger than a megabyte, anything but a regular file, and folders deeper than three levels, or
// that lead back to a folder they are in.
class DesktopEntries {
public:
    struct Entry {
        // The desktop-file id, without ".desktop".
        QString id;
        // The entry's Name, in the session's language.
        QString name;
        bool isTerminal = false;
        // The picture of its icon as the icon themes find it; empty when none is found.
        QString iconFile;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Places {
        // Where "applications" is looked up, the first taking precedence for an id found in
        // several.
        QStringList dataDirectories;
        // The session's languages, most wanted first, for the entries' names.
        QStringList languages;
        // The user's icon theme, and where themes and loose icons are looked up.
        QString iconTheme;
        IconThemes::Folders icons;

        // The session's: $XDG_DATA_HOME then $XDG_DATA_DIRS, and the languages, as GLib reads
        // them; the icons of those and of ~/.icons.
        static Places session(const QString& iconTheme);
        // Over the given data directories alone, for tests.
        static Places of(QStringList dataDirectories, const QString& iconTheme = {});
    };

    // What adds a watch to a folder: inotify_add_watch(2) unless a test gives one that fails
    // as it does (-1, the reason in errno).
    using AddWatch = std::function<int(int fd, const char* path, std::uint32_t mask)>;

    // Starts the first read on `queue`. Made and destroyed on the main thread, whose event loop
    // hears of the folders' changes; `scheduler` must outlive it.
    DesktopEntries(Places places, Scheduler& scheduler, std::unique_ptr<WorkQueue> queue,
                   AddWatch addWatch = {});
    // Stops a read under way within a file's read, and waits for it.
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries&) = delete;
    DesktopEntries& operator=(const DesktopEntries&) = delete;

    const Places& places() const { return places_; }

    // The entry of that id ("debian-xterm" or "debian-xterm.desktop").
    std::optional<Entry> entry(const QString& id) const;

    // The entry of a window, matched as desktops match them: the id the window names
    // (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE), then an entry's StartupWMClass equal to the
    // WM_CLASS class or instance name, then an entry whose id is one of those names; the names
    // compared without regard to case.
    std::optional<Entry> forWindow(const std::optional<QString>& namedID, const QString& instance,
                                   const QString& className) const;

    // The entry of a name an application goes by (a desktop-entry id, its program's or its
    // window class's name): the entry of that id, else the one a window of that class matches.
    std::optional<Entry> forName(const QString& name) const;

    // Whether the entries were read once: before, every lookup answers nothing.
    bool isRead() const;

    // Calls `changed` on the main thread after each change of the index, the first read
    // included, until the returned token is dropped.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> changed);

    // How many entry files were read since the index was made (for tests: a change reads only
    // what changed).
    int filesRead() const;
    // How many times a folder of entries was listed (for tests: a folder that did not change is
    // not listed again).
    int foldersListed() const;

private:
    struct Index;
    struct Shared;
    class Reader;

    std::shared_ptr<const Index> index() const;
    void folderEvents();
    void readAll();
    void poll(bool unwatched);

    const Places places_;
    Scheduler& scheduler_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Reader> reader_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<WorkQueue> queue_;
    ScopedTimer polling_;
};

} // namespace vellomira
