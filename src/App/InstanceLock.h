#pragma once

#include "App/FileDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace vellomira {

// What a start sees of the program that holds the lock, to tell one on its way (starting, or
// ending) from one that stopped: its main thread, where it starts and where it answers.
struct HolderProgress {
    // Processor time the main thread has used, in clock ticks.
    quint64 ticks = 0;
    // The main thread runs, waits only for a processor, or waits on a disk.
    bool active = false;
};

// Which start is the program: the one that holds a lock on a file beside each kind of data the
// program keeps (its history's folder, its settings' folder), taken before anything else starts
// and dropped by the kernel when the process ends, however it ends. Every start of the user that
// would use the same data meets the same files, whatever its environment says about runtime or
// temporary folders, so two programs never share a history or settings.
//
// The holder writes into its lock files where it takes requests from other starts, so that a
// start whose environment names other folders still finds it.
//
// A program of the earlier version, which may still run after an upgrade, held one lock of the
// same name in its temporary folder (the runtime folder, else ours in the system's temporary
// directory), exclusive, and took requests on a socket beside it, the same way: a start that
// finds it there hands over to it rather than run beside it. The program holds that lock too,
// shared (programs of other data that share the folder hold it together), and takes requests
// beside it, so that a start of the earlier version hands over to it in turn.
//
// A folder that cannot be written (read-only, or its parent is) holds no lock when none is there
// yet: no program can change what is in it, so it is passed over and the other decides. When
// neither can hold one, a lock in the runtime folder named after the data's folders decides,
// which every start of the user with the same data and runtime folder meets.
class InstanceLock final {
public:
    static constexpr const char* fileName = "app.vellomira.lock";
    // The earlier version's socket, beside its lock.
    static constexpr const char* earlierSocketName = "app.vellomira.instance";

    enum class Outcome {
        // This start holds every lock: it is the program.
        taken,
        // Another start holds `path`: this one hands over.
        busy,
        // A program of the earlier version holds `path`: this one hands over to it.
        earlier,
        // `path` cannot serve as a lock, for `fault`: this start neither runs nor hands over.
        refused,
    };
    enum class Fault {
        none,
        // A symbolic link is at the lock's path; it is never followed.
        link,
        directory,
        // A socket, a pipe or a device.
        notAFile,
        // The file, or the folder it goes in, belongs to `owner`, not to this start's user.
        otherOwner,
        writableByOthers,
        // The file cannot be made, opened or locked: `error` says why.
        unavailable,
    };
    struct Result {
        Outcome outcome = Outcome::refused;
        QString path;
        Fault fault = Fault::none;
        int error = 0;
        uid_t owner = 0;
    };

    // `directories`: the folders of the data the program keeps, each made (0700) when missing,
    // but never inside a folder of another user. `earlierFolders`: where a program of the
    // earlier version may hold its lock; only its lock file is made there, in a private folder
    // of this user. `runtimeFolder`: a private folder of this user, for the lock that decides
    // when no data folder can hold one.
    explicit InstanceLock(QStringList directories, QStringList earlierFolders = {},
                          QString runtimeFolder = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes every lock without waiting, in the order given, so that two starts never each hold
    // one that the other needs. Holds none unless it holds all, and takes none while a program of
    // the earlier version runs.
    Result take();
    bool held() const { return !files_.empty(); }

    // Takes again, at once, each lock whose file is no longer at its path (a user who resets the
    // program removes its folders while it runs): its folder made anew as take() makes it, the
    // lock taken in the file made there, and the announcement written in it again, so that a
    // later start finds this program and hands over to it. `busy`, with the lock's path: another
    // start took it first, and is the program now; this one lets go of what it took again here,
    // and must end without writing in the folders made anew. `refused`, with what is wrong:
    // something that is no lock file stands at the path, or its folder cannot be made; the
    // program goes on with the lock it holds. Else `taken`. Unless `intoFoldersStillThere`, no
    // file is made in a folder that is still the one the lock was taken in: the folder is most
    // likely being removed whole, and a file made in it would keep the removal from ending. A
    // file that another made there meanwhile (a start that then handed over) is taken all the
    // same: a later start would meet it, and find nobody holding it.
    Result retake(bool intoFoldersStillThere);
    // The lock files held, where they were taken.
    const QStringList& lockPaths() const { return lockPaths_; }
    // Whether nothing is at the path of a lock file held while its folder is still the one it
    // was taken in: a folder being emptied before it is removed, say.
    bool goneFromItsFolder() const;

    // A data folder that holds no lock because it cannot be written, and why (`error`).
    struct Unwritable {
        QString folder;
        int error = 0;
    };
    // Empty unless held.
    const QList<Unwritable>& unwritableFolders() const { return unwritable_; }
    // The folders whose locks this program holds and announces in, the runtime folder's last.
    const QStringList& lockedFolders() const { return locked_; }
    // The folders where it holds the earlier version's lock, and takes that version's requests.
    const QStringList& earlierLockFolders() const { return earlierHeld_; }

    // The name of the socket of whoever holds these locks: the same for every start that shares
    // them, another for a program of other data that shares the runtime folder. Empty unless held.
    QString socketName() const;

    // Tells later starts where this program takes requests; an empty path: it takes none.
    void announce(const QString& socketPath);
    // Takes the announcement back: the program takes no more requests because it is ending, and
    // starts wait for it to let go of the lock.
    void withdraw();

    // What the holder of the lock file at `lockPath` announced: none while it has announced
    // nothing yet (it is still starting, or ending) or the file is not one of this user's; an
    // empty string when it takes no requests.
    static std::optional<QString> announcement(const QString& lockPath);

    // Whether a program holds the lock file at `lockPath`, and how its holder moves, when that
    // can be told (the holder is a process this start can see).
    struct Holder {
        bool held = false;
        std::optional<HolderProgress> progress;
    };
    static Holder holderOf(const QString& lockPath);

private:
    QStringList directories_;
    QStringList earlierFolders_;
    QString runtimeFolder_;
    std::vector<int> files_;
    QStringList lockPaths_;
    // The folders of the lock files held, open.
    std::vector<FileDescriptor> folders_;
    std::vector<int> earlierFiles_;
    QList<Unwritable> unwritable_;
    QStringList locked_;
    QStringList earlierHeld_;
    QString socketName_;
    // The line last announced; empty once withdrawn.
    QByteArray announced_;
};

} // namespace vellomira
