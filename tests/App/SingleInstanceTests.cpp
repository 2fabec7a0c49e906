#include "App/InstanceKeeper.h"
#include "App/SingleInstance.h"
#include "Host/Linux/InotifyPathWatcher.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Support/HostileFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

TEST(SingleInstanceTest, RequestsAreEncodedOneWay) {
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode({})), QStringList());
    const QStringList urls{u"vellomira://mixer/panel"_s, u"vellomira://mixer/mute?app=x"_s};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(urls)), urls);
    for (const char* bad :
         {"", "reopen\n", "reopen\nx\n\n", "open\n\n", "quit\n\n", "open\na\n\nb\n\n"}) {
        EXPECT_FALSE(SingleInstance::decode(QByteArray(bad))) << bad;
    }
}

// A start over a temporary folder that stands for both the data folder (its lock) and the
// runtime folder (its socket).
struct Start {
    explicit Start(const QString& folder, Scheduler* scheduler = nullptr)
        : lock({folder}), instance(lock, folder, scheduler) {}

    InstanceLock lock;
    SingleInstance instance;
};

QString lockIn(const QString& folder) {
    return folder + u"/app.vellomira.lock"_s;
}

SystemClock& realClock() {
    static SystemClock clock;
    return clock;
}

// Waits by the real clock, `seconds` at most, for a holder that shows no sign of moving: the
// holders here are mostly this test process, whose main thread is always on the move.
SingleInstance::Waiting within(double seconds) {
    SingleInstance::Waiting waiting;
    waiting.clock = &realClock();
    waiting.limits = {seconds, seconds};
    waiting.holder = [](const QString& lockPath) {
        InstanceLock::Holder holder = InstanceLock::holderOf(lockPath);
        holder.progress.reset();
        return holder;
    };
    return waiting;
}

// Forwards from another thread while this one runs the listening instance's event loop, waiting
// as long as a busy machine may keep the answer.
SingleInstance::Delivery forwardFromElsewhere(const QString& lockPath, const QStringList& urls,
                                              double seconds = 60) {
    auto result = std::async(std::launch::async, [&] {
        return SingleInstance::forward(lockPath, urls, within(seconds));
    });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    return result.get();
}

constexpr auto taken = SingleInstance::Delivery::taken;
constexpr auto unanswered = SingleInstance::Delivery::unanswered;
constexpr auto ended = SingleInstance::Delivery::ended;

TEST(SingleInstanceTest, ASecondStartHandsItsRequestToTheFirst) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    Start first(directory.path());
    ASSERT_EQ(first.lock.take().outcome, InstanceLock::Outcome::taken);
    // Nothing said yet where it listens: nobody takes the request.
    EXPECT_EQ(SingleInstance::forward(lockIn(directory.path()), {}, within(0.2)), unanswered);

    QList<QStringList> received;
    ASSERT_TRUE(first.instance.listen([&](const QStringList& urls) { received.append(urls); }));
    const InstanceLock::Result second = InstanceLock({directory.path()}).take();
    EXPECT_EQ(second.outcome, InstanceLock::Outcome::busy);
    EXPECT_EQ(second.path, lockIn(directory.path()));
    EXPECT_EQ(forwardFromElsewhere(second.path, {}), taken);
    EXPECT_EQ(forwardFromElsewhere(second.path, {u"vellomira://mixer/panel"_s}), taken);
    ASSERT_EQ(received.size(), 2);
    EXPECT_TRUE(received[0].isEmpty());
    EXPECT_EQ(received[1], QStringList{u"vellomira://mixer/panel"_s});
    // Made for the user alone.
    for (const QString& file : {first.instance.socketPath(), lockIn(directory.path())}) {
        EXPECT_EQ(QFile::permissions(file) &
                      (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions())
            << file.toStdString();
    }
}

TEST(SingleInstanceTest, ASocketLeftByAnEndedProgramIsTakenOver) {
    QTemporaryDir directory;
    Start start(directory.path());
    ASSERT_EQ(start.lock.take().outcome, InstanceLock::Outcome::taken);
    QFile stale(start.instance.socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_TRUE(start.instance.listen([](const QStringList&) {}));
}

// A home folder so long that the socket's path beside the lock is more than the kernel takes in
// an address: the program listens there all the same, and a start reaches it.
TEST(SingleInstanceTest, ASocketWhosePathIsTooLongForTheKernelIsReachedThroughItsFolder) {
    QTemporaryDir directory;
    const QString folder =
        directory.path() + u'/' + QString(100, u'a') + u"/.local/share/app.vellomira"_s;
    Start first(folder);
    ASSERT_EQ(first.lock.take().outcome, InstanceLock::Outcome::taken);
    ASSERT_GT(QFile::encodeName(first.instance.socketPath()).size(), 107);
    EXPECT_TRUE(SingleInstance::fitsSocketPath(first.instance.socketPath()));
    QList<QStringList> received;
    ASSERT_TRUE(first.instance.listen([&](const QStringList& urls) { received.append(urls); }));
    EXPECT_TRUE(QFileInfo(first.instance.socketPath()).exists());
    EXPECT_EQ(forwardFromElsewhere(lockIn(folder), {u"vellomira://mixer/panel"_s}), taken);
    EXPECT_EQ(received, QList<QStringList>{{u"vellomira://mixer/panel"_s}});
    first.instance.stopListening();
    EXPECT_FALSE(QFileInfo::exists(first.instance.socketPath()));
}

// What may be at the lock's path or above it, left by a careless hand or planted by another
// user: each refuses the start at once, says what it found, and is left as it was.
TEST(InstanceLockTest, WhatStandsAtTheLockIsRefusedWithoutFollowingOrWaitingOnIt) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        bool needsRoot;
        // Makes the thing in `folder` (the lock's folder); returns the path the refusal names.
        std::function<QString(const QString& folder, const QString& beside)> make;
        InstanceLock::Fault fault;
    } cases[] = {
        {"link to a file", false,
         [](const QString& folder, const QString& beside) {
             QFile target(beside + u"/target"_s);
             EXPECT_TRUE(target.open(QIODevice::WriteOnly));
             target.write("kept");
             target.close();
             EXPECT_TRUE(QFile::link(target.fileName(), lockIn(folder)));
             return lockIn(folder);
         },
         InstanceLock::Fault::link},
        {"link to nothing", false,
         [](const QString& folder, const QString& beside) {
             EXPECT_TRUE(QFile::link(beside + u"/missing"_s, lockIn(folder)));
             return lockIn(folder);
         },
         InstanceLock::Fault::link},
        {"directory", false,
         [](const QString& folder, const QString&) {
             EXPECT_TRUE(QDir().mkdir(lockIn(folder)));
             return lockIn(folder);
         },
         InstanceLock::Fault::directory},
        {"named pipe", false,
         [](const QString& folder, const QString&) {
             EXPECT_TRUE(test::makePipe(lockIn(folder)));
             return lockIn(folder);
         },
         InstanceLock::Fault::notAFile},
        {"file others can write", false,
         [](const QString& folder, const QString&) {
             QFile file(lockIn(folder));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             EXPECT_EQ(::fchmod(file.handle(), 0666), 0);
             return lockIn(folder);
         },
         InstanceLock::Fault::writableByOthers},
        {"file of another user", true,
         [](const QString& folder, const QString&) {
             QFile file(lockIn(folder));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             EXPECT_EQ(::fchown(file.handle(), 65534, 65534), 0);
             return lockIn(folder);
         },
         InstanceLock::Fault::otherOwner},
        // A start as root whose HOME is a user's: it locks nothing there and leaves no file the
        // user could not remove.
        {"folder of another user", true,
         [](const QString& folder, const QString&) {
             EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
             return folder;
         },
         InstanceLock::Fault::otherOwner},
        // Nor does it make the data's folder in a user's.
        {"missing folder in one of another user", true,
         [](const QString& folder, const QString&) {
             EXPECT_TRUE(QDir().rmdir(folder));
             const QString above = QFileInfo(folder).path();
             EXPECT_EQ(::chown(QFile::encodeName(above).constData(), 65534, 65534), 0);
             return above;
         },
         InstanceLock::Fault::otherOwner},
    };
    for (const auto& planted : cases) {
        if (planted.needsRoot && !root) {
            continue;
        }
        QTemporaryDir directory;
        const QString folder = directory.path() + u"/data"_s;
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString named = planted.make(folder, directory.path());
        const auto entries = [&] {
            const auto filter = QDir::AllEntries | QDir::System | QDir::Hidden;
            return QDir(directory.path()).entryList(filter) + QDir(folder).entryList(filter);
        };
        const QStringList before = entries();
        const test::Deadline deadline(120);
        InstanceLock lock({folder});
        const InstanceLock::Result result = lock.take();
        EXPECT_EQ(result.outcome, InstanceLock::Outcome::refused) << planted.name;
        EXPECT_EQ(result.fault, planted.fault) << planted.name;
        EXPECT_EQ(result.path, named) << planted.name;
        if (planted.fault == InstanceLock::Fault::otherOwner) {
            EXPECT_EQ(result.owner, 65534u) << planted.name;
        }
        EXPECT_FALSE(lock.held()) << planted.name;
        EXPECT_EQ(entries(), before) << planted.name;
        QFile target(directory.path() + u"/target"_s);
        if (target.exists()) {
            ASSERT_TRUE(target.open(QIODevice::ReadOnly));
            EXPECT_EQ(target.readAll(), "kept") << planted.name;
        }
    }
}

// The history's folder and the settings' folder each carry a lock: a start that would share
// either with the running program hands over to it, whatever else its environment says, and two
// starts that share nothing are two programs, each with its own socket in one runtime folder.
TEST(InstanceLockTest, StartsThatShareEitherFolderShareTheProgram) {
    QTemporaryDir directory;
    const QString runtime = directory.path();
    const auto folder = [&](const char* name) {
        return directory.path() + u'/' + QLatin1String(name);
    };
    InstanceLock first({folder("data"), folder("settings")});
    ASSERT_EQ(first.take().outcome, InstanceLock::Outcome::taken);
    SingleInstance firstInstance(first, runtime);
    QList<QStringList> firstReceived;
    ASSERT_TRUE(firstInstance.listen([&](const QStringList& urls) { firstReceived.append(urls); }));

    const struct {
        const char* name;
        QStringList folders;
    } sharing[] = {
        {"same history", {folder("data"), folder("other settings")}},
        {"same settings", {folder("other data"), folder("settings")}},
    };
    for (const auto& start : sharing) {
        InstanceLock lock(start.folders);
        const InstanceLock::Result result = lock.take();
        EXPECT_EQ(result.outcome, InstanceLock::Outcome::busy) << start.name;
        EXPECT_FALSE(lock.held()) << start.name;
        EXPECT_EQ(InstanceLock::announcement(result.path), firstInstance.socketPath())
            << start.name;
        EXPECT_EQ(forwardFromElsewhere(result.path, {QString::fromUtf8(start.name)}), taken);
    }
    EXPECT_EQ(firstReceived, (QList<QStringList>{{u"same history"_s}, {u"same settings"_s}}));

    // The start that found the settings busy let go of the history lock it had taken.
    InstanceLock other({folder("other data"), folder("other settings")});
    ASSERT_EQ(other.take().outcome, InstanceLock::Outcome::taken);
    SingleInstance otherInstance(other, runtime);
    QList<QStringList> otherReceived;
    ASSERT_TRUE(otherInstance.listen([&](const QStringList& urls) { otherReceived.append(urls); }));
    EXPECT_NE(otherInstance.socketPath(), firstInstance.socketPath());
    EXPECT_EQ(forwardFromElsewhere(folder("other data") + u"/app.vellomira.lock"_s, {u"b"_s}),
              taken);
    EXPECT_EQ(forwardFromElsewhere(folder("data") + u"/app.vellomira.lock"_s, {u"a"_s}), taken);
    EXPECT_EQ(otherReceived, QList<QStringList>{{u"b"_s}});
    EXPECT_EQ(firstReceived.last(), QStringList{u"a"_s});
}

// This test's own user, or nobody (65534) while the tests run as root, whom no permission stops:
// folders made for it without write permission cannot be written.
class Unprivileged {
public:
    Unprivileged() : root_(::geteuid() == 0) {}
    ~Unprivileged() { leave(); }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    uid_t user() const { return root_ ? 65534 : ::geteuid(); }
    // Makes `path` a folder of this user with `mode`.
    void makeFolder(const QString& path, mode_t mode) const {
        const QByteArray folder = QFile::encodeName(path);
        EXPECT_EQ(::mkdir(folder.constData(), mode), 0) << folder.constData();
        EXPECT_EQ(::chown(folder.constData(), user(), user()), 0) << folder.constData();
        EXPECT_EQ(::chmod(folder.constData(), mode), 0) << folder.constData();
    }
    // Acts as this user from here on.
    void enter() {
        if (root_ && !entered_) {
            entered_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
            ASSERT_TRUE(entered_);
        }
    }
    void leave() {
        if (std::exchange(entered_, false)) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }

private:
    bool root_;
    bool entered_ = false;
};

// A folder that cannot be written (read-only, or its parent is) holds no lock when none is there
// yet: the program runs on the others' lock, or else on one in the runtime folder, and only
// refuses when there is none at all. Nothing is made in such a folder, and what is in it stays.
TEST(InstanceLockTest, AFolderThatCannotBeWrittenIsPassedOver) {
    const struct {
        const char* name;
        // Made before the start: "data" and "settings", each in a folder of its own that can or
        // cannot be written, and "runtime".
        bool dataWritable;
        bool settingsWritable;
        bool runtime;
        // The folders that decide, by name; none when the start is refused.
        QStringList locked;
    } cases[] = {
        {"settings that cannot be written", true, false, true, {u"data"_s}},
        {"data that cannot be written", false, true, true, {u"settings"_s}},
        {"neither can be written", false, false, true, {u"runtime"_s}},
        {"neither can be written, and no runtime folder", false, false, false, {}},
    };
    for (const auto& start : cases) {
        QTemporaryDir directory;
        ASSERT_EQ(::chmod(QFile::encodeName(directory.path()).constData(), 0755), 0);
        const auto in = [&](const QString& name) { return directory.path() + u'/' + name; };
        Unprivileged user;
        // Data in a folder of its own, missing; settings present, with a file in them.
        user.makeFolder(in(u"share"_s), start.dataWritable ? 0700 : 0500);
        user.makeFolder(in(u"settings"_s), 0700);
        QFile defaults(in(u"settings/defaults.json"_s));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("{}");
        defaults.close();
        ASSERT_EQ(
            ::chown(QFile::encodeName(defaults.fileName()).constData(), user.user(), user.user()),
            0);
        ASSERT_EQ(::chmod(QFile::encodeName(in(u"settings"_s)).constData(),
                          start.settingsWritable ? 0700 : 0500),
                  0);
        if (start.runtime) {
            user.makeFolder(in(u"runtime"_s), 0700);
        }
        const QStringList folders{in(u"share/data"_s), in(u"settings"_s)};
        const QString runtime = start.runtime ? in(u"runtime"_s) : QString();
        const auto entries = [&] {
            QStringList found;
            for (const QString& folder : {in(u"share"_s), in(u"settings"_s)}) {
                found += QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
            }
            return found;
        };

        user.enter();
        const QStringList before = entries();
        InstanceLock lock(folders, {}, runtime);
        const InstanceLock::Result result = lock.take();
        QStringList locked;
        for (const QString& folder : lock.lockedFolders()) {
            locked.append(QFileInfo(folder).fileName());
        }
        std::optional<InstanceLock::Result> second;
        std::optional<QString> announced;
        if (result.outcome == InstanceLock::Outcome::taken) {
            // Another start of the same data finds the program, and where it takes requests.
            lock.announce(u"/where"_s);
            second = InstanceLock(folders, {}, runtime).take();
            announced = InstanceLock::announcement(second->path);
        }
        const QStringList after = entries();
        user.leave();

        EXPECT_EQ(locked, start.locked) << start.name;
        if (start.locked.isEmpty()) {
            EXPECT_EQ(result.outcome, InstanceLock::Outcome::refused) << start.name;
            EXPECT_EQ(result.path, in(u"share/data/app.vellomira.lock"_s)) << start.name;
            EXPECT_EQ(result.error, EACCES) << start.name;
        } else {
            EXPECT_EQ(result.outcome, InstanceLock::Outcome::taken) << start.name;
            EXPECT_EQ(second->outcome, InstanceLock::Outcome::busy) << start.name;
            EXPECT_EQ(announced, u"/where"_s) << start.name;
        }
        QStringList unwritable;
        for (const InstanceLock::Unwritable& folder : lock.unwritableFolders()) {
            unwritable.append(folder.folder);
            EXPECT_EQ(folder.error, EACCES) << start.name;
        }
        const auto unless = [](bool writable, const QString& folder) {
            return writable ? QStringList() : QStringList{folder};
        };
        if (result.outcome == InstanceLock::Outcome::taken) {
            EXPECT_EQ(unwritable, unless(start.dataWritable, folders[0]) +
                                      unless(start.settingsWritable, folders[1]))
                << start.name;
        }
        // Locks go only where they can; nothing else is touched.
        QStringList expected = before;
        if (start.dataWritable) {
            expected.append(u"data"_s);
        }
        if (start.settingsWritable) {
            expected.append(u"app.vellomira.lock"_s);
        }
        expected.sort();
        QStringList found = after;
        found.sort();
        EXPECT_EQ(found, expected) << start.name;
        ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
        EXPECT_EQ(defaults.readAll(), "{}") << start.name;
        defaults.close();
        for (const QString& folder : {in(u"share"_s), in(u"settings"_s)}) {
            ::chmod(QFile::encodeName(folder).constData(), 0700);
        }
    }
}

// Settings kept in the history's folder through a link: one lock file, held once.
TEST(InstanceLockTest, FoldersThatAreOneThroughALinkAreLockedOnce) {
    QTemporaryDir directory;
    const QString data = directory.path() + u"/data"_s;
    const QString settings = directory.path() + u"/settings"_s;
    ASSERT_TRUE(QDir().mkdir(data));
    ASSERT_TRUE(QFile::link(data, settings));
    InstanceLock lock({data, settings});
    EXPECT_EQ(lock.take().outcome, InstanceLock::Outcome::taken);
    EXPECT_EQ(InstanceLock({settings}).take().outcome, InstanceLock::Outcome::busy);
}

TEST(InstanceLockTest, MissingFoldersAreMadeForTheUserAlone) {
    QTemporaryDir directory;
    const QString folder = directory.path() + u"/home/.local/share/app.vellomira"_s;
    InstanceLock lock({folder});
    ASSERT_EQ(lock.take().outcome, InstanceLock::Outcome::taken);
    for (const QString& made : {directory.path() + u"/home"_s, folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made.toStdString();
    }
}

// Only a whole line of the holder's own file counts: a reader may meet the file half written.
TEST(InstanceLockTest, AnAnnouncementIsAWholeLine) {
    const struct {
        QByteArray content;
        std::optional<QString> announced;
    } cases[] = {
        {"", std::nullopt},
        {"/run/user/1000/app.vellomira.x.instance", std::nullopt},
        {"/run/user/1000/app.vellomira.x.instance\n", u"/run/user/1000/app.vellomira.x.instance"_s},
        {"\n", QString()},
        {"/a\n/b\n", std::nullopt},
    };
    QTemporaryDir directory;
    for (const auto& written : cases) {
        QFile file(lockIn(directory.path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(written.content);
        file.close();
        EXPECT_EQ(InstanceLock::announcement(file.fileName()), written.announced)
            << written.content.toStdString();
    }
}

// A holder that could not make its socket says so: a start learns it at once, rather than after
// waiting for an answer that cannot come.
TEST(SingleInstanceTest, AHolderWithoutASocketIsKnownAtOnce) {
    QTemporaryDir directory;
    Start first(directory.path());
    ASSERT_EQ(first.lock.take().outcome, InstanceLock::Outcome::taken);
    ASSERT_TRUE(QDir().mkdir(first.instance.socketPath()));
    EXPECT_FALSE(first.instance.listen([](const QStringList&) {}));
    EXPECT_EQ(SingleInstance::forward(lockIn(directory.path()), {}, within(60)),
              SingleInstance::Delivery::refused);
    EXPECT_TRUE(QFileInfo(first.instance.socketPath()).isDir());
}

// A Unix-domain socket at `path`, as raw as a program of its own would open it.
int connectedSocket(const QByteArray& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// A socket file as a program that crashed leaves it: bound, then closed without removing it.
void leaveDeadSocket(const QByteArray& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(socket, 1), 0);
    ::close(socket);
}

ino_t inodeOf(const QString& path) {
    struct stat file {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0 ? file.st_ino : 0;
}

// Runs this thread's event loop until `done` holds or `seconds` pass: as long by default as a
// busy machine may take.
template <typename Predicate>
bool processEventsUntil(Predicate done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A listening instance in a fresh private directory, and the requests it received.
class ListeningInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory.isValid());
        ASSERT_EQ(start->lock.take().outcome, InstanceLock::Outcome::taken);
        ASSERT_TRUE(
            start->instance.listen([this](const QStringList& urls) { received.append(urls); }));
    }

    QByteArray path() const { return QFile::encodeName(start->instance.socketPath()); }
    QString lockPath() const { return lockIn(directory.path()); }

    // Speaks to the listener in pieces, the event loop running between them, then stops
    // sending and returns what it answered before it closed the connection.
    QByteArray exchange(const QList<QByteArray>& pieces) {
        const int socket = connectedSocket(path());
        EXPECT_GE(socket, 0);
        if (socket < 0) {
            return {};
        }
        for (const QByteArray& piece : pieces) {
            ::send(socket, piece.constData(), piece.size(), MSG_NOSIGNAL);
            QCoreApplication::processEvents();
        }
        // Nothing more comes: a request cut short is never completed.
        ::shutdown(socket, SHUT_WR);
        QByteArray answer;
        bool closed = false;
        EXPECT_TRUE(processEventsUntil([&] {
            pollfd watched{socket, POLLIN, 0};
            if (::poll(&watched, 1, 0) > 0) {
                char chunk[64];
                const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
                closed = got <= 0;
                answer.append(chunk, std::max<ssize_t>(got, 0));
            }
            return closed;
        })) << "the listener kept the connection open";
        ::close(socket);
        return answer;
    }

    QTemporaryDir directory;
    std::unique_ptr<Start> start = std::make_unique<Start>(directory.path());
    QList<QStringList> received;
};

TEST_F(ListeningInstanceTest, ARequestInPiecesIsAssembled) {
    EXPECT_EQ(exchange({"op", "en\nvellomira://mix", "er/panel\nvellomira://x\n", "\n"}), "ok\n");
    EXPECT_EQ(exchange({"reopen\n", "\n"}), "ok\n");
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], (QStringList{u"vellomira://mixer/panel"_s, u"vellomira://x"_s}));
    EXPECT_TRUE(received[1].isEmpty());
}

TEST_F(ListeningInstanceTest, ABadRequestIsDroppedAndTheNextOneTaken) {
    const QByteArray longLine = "open\n" + QByteArray(70 * 1024, 'a') + "\n\n";
    const struct {
        const char* name;
        QList<QByteArray> pieces;
    } cases[] = {
        {"unknown kind", {"quit\n\n"}},
        {"empty URL line", {"open\na\n\nb\n\n"}},
        {"bytes after the request", {"reopen\n\nreopen\n\n"}},
        {"ended before the empty line", {"open\nvellomira://x\n"}},
        {"nothing at all", {}},
        {"oversized without an end", {QByteArray(70 * 1024, 'x')}},
        {"oversized URL", {longLine}},
        {"binary", {QByteArray("\0\xff\n\n", 4)}},
    };
    for (const auto& bad : cases) {
        EXPECT_EQ(exchange(bad.pieces), "") << bad.name;
        EXPECT_TRUE(received.isEmpty()) << bad.name;
        EXPECT_EQ(forwardFromElsewhere(lockPath(), {}), taken) << bad.name;
        EXPECT_EQ(received.size(), 1) << bad.name;
        received.clear();
    }
}

TEST_F(ListeningInstanceTest, ASecondStartNeitherListensNorDisturbsTheFirst) {
    const ino_t socket = inodeOf(start->instance.socketPath());
    {
        Start second(directory.path());
        EXPECT_EQ(second.lock.take().outcome, InstanceLock::Outcome::busy);
        EXPECT_FALSE(
            second.instance.listen([](const QStringList&) { ADD_FAILURE() << "wrong listener"; }));
    }
    EXPECT_EQ(inodeOf(start->instance.socketPath()), socket);
    EXPECT_EQ(forwardFromElsewhere(lockPath(), {u"vellomira://a"_s}), taken);
    EXPECT_EQ(received, QList<QStringList>{QStringList{u"vellomira://a"_s}});
}

TEST_F(ListeningInstanceTest, TheSocketFileAndTheLockGoWithTheProgram) {
    const QString socketPath = start->instance.socketPath();
    start.reset();
    EXPECT_FALSE(QFile::exists(socketPath));
    // Its lock went with it: a start may be the program now.
    EXPECT_EQ(SingleInstance::forward(lockPath(), {}, within(60)), ended);
    Start next(directory.path());
    EXPECT_EQ(next.lock.take().outcome, InstanceLock::Outcome::taken);
    EXPECT_TRUE(next.lock.held());
    // What the ended program said is gone with it until the next one listens.
    EXPECT_EQ(InstanceLock::announcement(lockPath()), std::nullopt);
    EXPECT_EQ(next.instance.socketPath(), socketPath);
}

// Whoever holds the lock is the program; a start that finds it held hands over, and waits for
// a holder still on its way to listening.
TEST(SingleInstanceTest, TheHolderOfTheLockIsTheOneThatListens) {
    QTemporaryDir directory;
    Start first(directory.path());
    ASSERT_EQ(first.lock.take().outcome, InstanceLock::Outcome::taken);

    auto handedOver = std::async(std::launch::async, [&] {
        return SingleInstance::forward(lockIn(directory.path()), {u"vellomira://b"_s}, within(60));
    });
    const auto late = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < late) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QList<QStringList> received;
    ASSERT_TRUE(first.instance.listen([&](const QStringList& urls) { received.append(urls); }));
    EXPECT_TRUE(processEventsUntil([&] {
        return handedOver.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(handedOver.get(), taken);
    EXPECT_EQ(received, QList<QStringList>{QStringList{u"vellomira://b"_s}});
}

// What a start sees of the holder, second by second, and when it stops waiting: as long as the
// holder moves, and never past the bound.
TEST(HolderWatchTest, AStartWaitsForAHolderAsLongAsItMoves) {
    const HolderWatch::Limits limits{10.0, 120.0};
    using Seen = std::function<std::optional<HolderProgress>(double seconds)>;
    const auto usingTheProcessor = [](double until) {
        return [until](double seconds) {
            return std::optional<HolderProgress>(
                HolderProgress{quint64(std::min(seconds, until) * 100), false});
        };
    };
    const struct {
        const char* name;
        Seen seen;
        double givesUpAt;
    } cases[] = {
        {"nothing can be told of it", [](double) { return std::nullopt; }, 10.0},
        {"asleep or stopped",
         [](double) {
             return HolderProgress{42, false};
         },
         10.0},
        {"using the processor", usingTheProcessor(1e9), 120.0},
        {"ready to run on a machine that gives it no processor",
         [](double) {
             return HolderProgress{42, true};
         },
         120.0},
        {"working for 30 s, then stopped", usingTheProcessor(30.0), 40.0},
        {"waiting 8 s at a time between bursts of work",
         [](double seconds) {
             return HolderProgress{quint64(seconds / 8), false};
         },
         120.0},
    };
    for (const auto& holder : cases) {
        const double began = 1000.0;
        HolderWatch watch(began, limits);
        int look = 0;
        while (look < 100'000 &&
               watch.worthWaiting(began + look * 0.05, holder.seen(look * 0.05))) {
            ++look;
        }
        EXPECT_NEAR(look * 0.05, holder.givesUpAt, 0.06) << holder.name;
    }
}

// A process of its own that holds the lock at `path` as the program does, then goes on as
// `then` says. Only system calls: the parent's other threads may hold locks it never gets back.
pid_t holdInChild(const QByteArray& path, void (*then)()) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (file < 0 || ::flock(file, LOCK_EX) != 0) {
            ::_exit(1);
        }
        then();
        ::_exit(0);
    }
    return child;
}

// Waits until `done` holds, looking again and again, for a minute at most.
template <typename Predicate>
bool eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void workForever() {
    for (volatile unsigned spin = 0;;) {
        spin = spin + 1;
    }
}

void sleepForever() {
    for (;;) {
        ::pause();
    }
}

// The holder of a lock as the kernel tells of it: which process, and whether its main thread
// moves.
TEST(InstanceLockTest, TheHolderOfALockIsSeenAsItMoves) {
    const struct {
        const char* name;
        void (*then)();
        bool stop;
        bool moves;
    } cases[] = {
        {"working", workForever, false, true},
        {"asleep", sleepForever, false, false},
        {"stopped while working", workForever, true, false},
    };
    for (const auto& holder : cases) {
        QTemporaryDir directory;
        const QString path = lockIn(directory.path());
        const pid_t child = holdInChild(QFile::encodeName(path), holder.then);
        ASSERT_GT(child, 0);
        EXPECT_TRUE(eventually([&] { return InstanceLock::holderOf(path).held; })) << holder.name;
        if (holder.stop) {
            ::kill(child, SIGSTOP);
        }
        const std::optional<HolderProgress> first = InstanceLock::holderOf(path).progress;
        ASSERT_TRUE(first) << holder.name;
        // A working holder shows it soon; one that does not work shows it once it has settled
        // (a stopped one may still finish its slice of the processor).
        EXPECT_TRUE(eventually([&] {
            const std::optional<HolderProgress> now = InstanceLock::holderOf(path).progress;
            const bool moved = now && (now->active || now->ticks != first->ticks);
            return holder.moves ? moved : now && !now->active;
        })) << holder.name;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_FALSE(InstanceLock::holderOf(path).held) << holder.name;
    }
}

// A holder scripted to move, or not, while it holds the lock for real; `looks` counts the looks
// at it.
SingleInstance::Waiting waitingFor(bool moving, HolderWatch::Limits limits,
                                   std::atomic<int>* looks = nullptr) {
    SingleInstance::Waiting waiting;
    waiting.clock = &realClock();
    waiting.limits = limits;
    waiting.holder = [moving, looks](const QString& lockPath) {
        if (looks != nullptr) {
            ++*looks;
        }
        InstanceLock::Holder holder = InstanceLock::holderOf(lockPath);
        if (holder.held) {
            holder.progress = HolderProgress{0, moving};
        }
        return holder;
    };
    return waiting;
}

// A start that finds the program still starting waits for it for as long as it moves, however
// long that is on a busy machine; it gives up on one that stands still, or that works past every
// bound without listening.
TEST(SingleInstanceTest, AStartWaitsForTheProgramAsLongAsItStarts) {
    constexpr double never = -1;
    const struct {
        const char* name;
        bool moving;
        double listensAfter;
        HolderWatch::Limits limits;
        SingleInstance::Delivery delivery;
        // The limit that ends the wait for a holder that never listens.
        double givesUpAfter;
    } cases[] = {
        {"starting for longer than it may stand still", true, 1.0, {0.2, 60.0}, taken, 0},
        {"standing still", false, never, {0.2, 60.0}, unanswered, 0.2},
        {"working without end", true, never, {0.2, 0.6}, unanswered, 0.6},
    };
    for (const auto& holder : cases) {
        QTemporaryDir directory;
        Start first(directory.path());
        ASSERT_EQ(first.lock.take().outcome, InstanceLock::Outcome::taken);
        const auto began = std::chrono::steady_clock::now();
        auto handedOver = std::async(std::launch::async, [&] {
            return SingleInstance::forward(lockIn(directory.path()), {u"vellomira://b"_s},
                                           waitingFor(holder.moving, holder.limits));
        });
        const auto done = [&] {
            return handedOver.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        };
        QList<QStringList> received;
        if (holder.listensAfter != never) {
            const auto late = began + std::chrono::duration<double>(holder.listensAfter);
            while (std::chrono::steady_clock::now() < late && !done()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            ASSERT_TRUE(
                first.instance.listen([&](const QStringList& urls) { received.append(urls); }));
        }
        EXPECT_TRUE(processEventsUntil(done, 60)) << holder.name;
        EXPECT_EQ(handedOver.get(), holder.delivery) << holder.name;
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (holder.delivery == taken) {
            EXPECT_EQ(received, QList<QStringList>{QStringList{u"vellomira://b"_s}});
        } else {
            EXPECT_GE(waited, holder.givesUpAfter) << holder.name;
            EXPECT_LT(waited, holder.givesUpAfter + 10) << holder.name;
        }
    }
}

// The program takes no more requests once it is ending, or told to end, and a start that comes
// meanwhile, or whose connection it closes unanswered, waits until it has let go of the lock, to
// be the program itself.
TEST(SingleInstanceTest, AStartThatFindsTheProgramEndingWaitsForItsEnd) {
    const struct {
        const char* name;
        // Makes the holder of the lock in `folder` that is ending; returns what ends it.
        std::function<std::function<void()>(const QString& folder)> ending;
    } cases[] = {
        {"it stopped listening first",
         [](const QString& folder) -> std::function<void()> {
             auto program = std::make_shared<Start>(folder);
             EXPECT_EQ(program->lock.take().outcome, InstanceLock::Outcome::taken);
             EXPECT_TRUE(program->instance.listen(
                 [](const QStringList&) { ADD_FAILURE() << "an ending program took a request"; }));
             const QString socketPath = program->instance.socketPath();
             program->instance.stopListening();
             EXPECT_FALSE(QFile::exists(socketPath));
             EXPECT_EQ(InstanceLock::announcement(lockIn(folder)), std::nullopt);
             return [program]() mutable { program.reset(); };
         }},
        {"it was told to quit as the request came",
         [](const QString& folder) -> std::function<void()> {
             auto program = std::make_shared<Start>(folder);
             EXPECT_EQ(program->lock.take().outcome, InstanceLock::Outcome::taken);
             EXPECT_TRUE(program->instance.listen(
                 [](const QStringList&) { ADD_FAILURE() << "an ending program took a request"; },
                 [] { return true; }));
             return [program]() mutable { program.reset(); };
         }},
        {"it closes the connections it took",
         [](const QString& folder) -> std::function<void()> {
             auto lock = std::make_shared<InstanceLock>(QStringList{folder});
             EXPECT_EQ(lock->take().outcome, InstanceLock::Outcome::taken);
             const QByteArray path = QFile::encodeName(folder + u"/closing"_s);
             const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::memcpy(address.sun_path, path.constData(), path.size());
             EXPECT_EQ(
                 ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             EXPECT_EQ(::listen(listener, 8), 0);
             lock->announce(QFile::decodeName(path));
             auto closing = std::make_shared<std::thread>([listener] {
                 for (int socket; (socket = ::accept(listener, nullptr, nullptr)) >= 0;) {
                     ::close(socket);
                 }
             });
             return [lock, closing, listener]() mutable {
                 ::shutdown(listener, SHUT_RDWR);
                 closing->join();
                 ::close(listener);
                 lock.reset();
             };
         }},
    };
    for (const auto& holder : cases) {
        QTemporaryDir directory;
        std::function<void()> end = holder.ending(directory.path());
        std::atomic<int> looks = 0;
        auto handedOver = std::async(std::launch::async, [&] {
            return SingleInstance::forward(lockIn(directory.path()), {},
                                           waitingFor(true, {60.0, 60.0}, &looks));
        });
        // The start looks at the holder again and again, and still waits.
        EXPECT_TRUE(processEventsUntil([&] { return looks >= 5; }, 60)) << holder.name;
        EXPECT_EQ(handedOver.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
            << holder.name;
        end();
        EXPECT_EQ(handedOver.get(), ended) << holder.name;
        EXPECT_EQ(Start(directory.path()).lock.take().outcome, InstanceLock::Outcome::taken)
            << holder.name;
    }
}

TEST(SingleInstanceTest, ARequestTooLargeToHandOverIsKnownBeforeSending) {
    EXPECT_TRUE(SingleInstance::fits({}));
    EXPECT_TRUE(SingleInstance::fits({u"vellomira://mixer/panel"_s}));
    EXPECT_FALSE(SingleInstance::fits({u"vellomira://"_s + QString(70'000, u'a')}));
    EXPECT_FALSE(SingleInstance::fits(QStringList(3000, u"vellomira://mixer/mute?app=x"_s)));
}

// Connections that never bring a request: only so many are held, and a start that comes after
// a flood of them is still answered.
TEST(SingleInstanceTest, IdleConnectionsAreBoundedAndARequestGetsThroughThem) {
    QTemporaryDir directory;
    ManualClock clock;
    ManualScheduler scheduler(clock);
    Start start(directory.path(), &scheduler);
    SingleInstance& instance = start.instance;
    ASSERT_EQ(start.lock.take().outcome, InstanceLock::Outcome::taken);
    QList<QStringList> received;
    ASSERT_TRUE(instance.listen([&](const QStringList& urls) { received.append(urls); }));
    const QByteArray path = QFile::encodeName(instance.socketPath());
    std::vector<int> idle;
    for (std::size_t i = 0; i < SingleInstance::maximumConnections * 4; ++i) {
        idle.push_back(connectedSocket(path));
        ASSERT_GE(idle.back(), 0);
    }
    auto handedOver = std::async(std::launch::async, [&] {
        return SingleInstance::forward(lockIn(directory.path()), {u"vellomira://c"_s}, within(60));
    });
    std::size_t most = 0;
    EXPECT_TRUE(processEventsUntil([&] {
        most = std::max(most, instance.openConnections());
        return handedOver.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(handedOver.get(), taken);
    EXPECT_EQ(received, QList<QStringList>{QStringList{u"vellomira://c"_s}});
    EXPECT_LE(most, SingleInstance::maximumConnections);
    // The oldest were let go to make room: closed by the program.
    pollfd watched{idle.front(), POLLIN, 0};
    EXPECT_EQ(::poll(&watched, 1, 1000), 1);
    char byte = 0;
    EXPECT_EQ(::recv(idle.front(), &byte, 1, 0), 0);
    for (const int socket : idle) {
        ::close(socket);
    }
}

TEST(SingleInstanceTest, AConnectionWithoutARequestIsClosedAtItsDeadline) {
    QTemporaryDir directory;
    ManualClock clock;
    ManualScheduler scheduler(clock);
    Start start(directory.path(), &scheduler);
    SingleInstance& instance = start.instance;
    ASSERT_EQ(start.lock.take().outcome, InstanceLock::Outcome::taken);
    ASSERT_TRUE(instance.listen([](const QStringList&) { ADD_FAILURE() << "no request came"; }));
    const int socket = connectedSocket(QFile::encodeName(instance.socketPath()));
    ASSERT_GE(socket, 0);
    ::send(socket, "reop", 4, MSG_NOSIGNAL);
    EXPECT_TRUE(processEventsUntil([&] { return instance.openConnections() == 1; }));
    scheduler.advance(SingleInstance::requestDeadline - 0.1);
    EXPECT_EQ(instance.openConnections(), 1u);
    scheduler.advance(0.1);
    EXPECT_EQ(instance.openConnections(), 0u);
    pollfd watched{socket, POLLIN, 0};
    EXPECT_EQ(::poll(&watched, 1, 1000), 1);
    char byte = 0;
    EXPECT_EQ(::recv(socket, &byte, 1, 0), 0);
    ::close(socket);
}

TEST_F(ListeningInstanceTest, AnotherUsersProgramIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can connect as another user";
    }
    // Opened to everyone, so that nothing but the check of the peer stands in the way.
    ASSERT_EQ(::chmod(QFile::encodeName(directory.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(path().constData(), 0666), 0);
    const QByteArray socketPath = path();
    // The child only makes system calls: the parent's other threads may hold locks it never
    // gets back.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        const int socket = connectedSocket(socketPath);
        if (socket < 0) {
            ::_exit(2);
        }
        ::send(socket, "reopen\n\n", 8, MSG_NOSIGNAL);
        pollfd watched{socket, POLLIN, 0};
        char answer[4] = {};
        const bool answered = ::poll(&watched, 1, 2000) > 0 && ::recv(socket, answer, 3, 0) > 0;
        ::_exit(answered ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    EXPECT_TRUE(processEventsUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: could not connect, 3: no other user";
    EXPECT_TRUE(received.isEmpty());
}

// What an ended program leaves: its last word in the lock file, and at the socket's path nothing,
// its dead socket or a plain file. A start is not held up by it: it learns at once that nobody
// holds the lock, and the next holder listens there.
TEST(SingleInstanceTest, NobodyListeningTakesNoRequestAndLeavesTheSocketToListen) {
    const struct {
        const char* name;
        std::function<void(const QString& path)> leave;
    } cases[] = {
        {"no file", [](const QString&) {}},
        {"socket of a crashed program",
         [](const QString& path) { leaveDeadSocket(QFile::encodeName(path)); }},
        {"plain file",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
    };
    for (const auto& left : cases) {
        QTemporaryDir directory;
        QString socketPath;
        {
            Start crashed(directory.path());
            ASSERT_EQ(crashed.lock.take().outcome, InstanceLock::Outcome::taken);
            socketPath = crashed.instance.socketPath();
        }
        // Written as the program left it when it crashed, without taking it back.
        QFile lock(lockIn(directory.path()));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QFile::encodeName(socketPath) + '\n');
        lock.close();
        left.leave(socketPath);
        EXPECT_EQ(SingleInstance::forward(lockIn(directory.path()), {}, within(60)), ended)
            << left.name;
        Start next(directory.path());
        ASSERT_EQ(next.lock.take().outcome, InstanceLock::Outcome::taken) << left.name;
        QList<QStringList> received;
        ASSERT_TRUE(next.instance.listen([&](const QStringList& urls) { received.append(urls); }))
            << left.name;
        EXPECT_EQ(forwardFromElsewhere(lockIn(directory.path()), {}), taken) << left.name;
        EXPECT_EQ(received.size(), 1) << left.name;
    }
}

// Programs started together after a crash each find the dead socket; one of them takes the
// lock and the socket.
TEST(SingleInstanceTest, OfStartsRacingForADeadSocketExactlyOneListens) {
    constexpr int starts = 6;
    for (int round = 0; round < 50; ++round) {
        QTemporaryDir directory;
        {
            Start crashed(directory.path());
            ASSERT_EQ(crashed.lock.take().outcome, InstanceLock::Outcome::taken);
            leaveDeadSocket(QFile::encodeName(crashed.instance.socketPath()));
        }
        std::atomic<int> listening = 0;
        std::latch tried(starts);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int start = 0; start < starts; ++start) {
            threads.emplace_back(QThread::create([&] {
                Start racing(directory.path());
                if (racing.lock.take().outcome == InstanceLock::Outcome::taken &&
                    racing.instance.listen([](const QStringList&) {})) {
                    ++listening;
                }
                // A winner keeps its lock and socket until every other start has tried.
                tried.arrive_and_wait();
            }));
            threads.back()->start();
        }
        for (const auto& thread : threads) {
            thread->wait();
        }
        ASSERT_EQ(listening, 1) << "round " << round;
    }
}

// A program of the earlier version as it ran: its lock held in its temporary folder for as long
// as it runs, and its socket beside it, where a thread of its own reads each request whole and
// then does what `reply` says.
class EarlierProgram {
public:
    enum class Reply { acknowledges, closes, answersOtherwise, saysNothing };

    EarlierProgram(const QString& folder, Reply reply) : reply_(reply) {
        lock_ = ::open(QFile::encodeName(lockIn(folder)).constData(), O_RDWR | O_CREAT, 0600);
        EXPECT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0);
        const QByteArray path = QFile::encodeName(folder + u"/app.vellomira.instance"_s);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), path.size());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  0);
        EXPECT_EQ(::listen(listener_, 8), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~EarlierProgram() {
        // Wakes the accept that waits for the next connection.
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        for (const int socket : silent_) {
            ::close(socket);
        }
        ::close(listener_);
        ::close(lock_);
    }

    QList<QByteArray> requests() const {
        const std::lock_guard guard(mutex_);
        return requests_;
    }

private:
    void serve() {
        for (;;) {
            const int socket = ::accept(listener_, nullptr, nullptr);
            if (socket < 0) {
                return;
            }
            QByteArray request;
            char chunk[256];
            ssize_t got = 0;
            while (!request.endsWith("\n\n") &&
                   (got = ::recv(socket, chunk, sizeof chunk, 0)) > 0) {
                request.append(chunk, got);
            }
            {
                const std::lock_guard guard(mutex_);
                requests_.append(request);
            }
            switch (reply_) {
            case Reply::acknowledges:
                ::send(socket, "ok\n", 3, MSG_NOSIGNAL);
                break;
            case Reply::answersOtherwise:
                ::send(socket, "unknown request\n", 16, MSG_NOSIGNAL);
                break;
            case Reply::saysNothing:
                silent_.push_back(socket);
                continue;
            case Reply::closes:
                break;
            }
            ::close(socket);
        }
    }

    Reply reply_;
    int lock_ = -1;
    int listener_ = -1;
    std::thread thread_;
    std::vector<int> silent_;
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
};

// After an upgrade the program of the earlier version may still run: a start finds it where it
// kept its lock, takes no lock of its own, and hands it the request the way it understands.
TEST(EarlierProgramTest, AStartHandsOverToTheProgramOfTheEarlierVersion) {
    using Reply = EarlierProgram::Reply;
    const struct {
        const char* name;
        Reply reply;
        SingleInstance::Delivery delivery;
        // A program that answers is given the time a busy machine may take; one that never does
        // is waited for only briefly.
        double wait;
    } cases[] = {
        {"takes it", Reply::acknowledges, taken, 60},
        {"closes on it", Reply::closes, SingleInstance::Delivery::misunderstood, 60},
        {"answers otherwise", Reply::answersOtherwise, SingleInstance::Delivery::misunderstood, 60},
        {"says nothing", Reply::saysNothing, unanswered, 1},
    };
    for (const auto& earlier : cases) {
        QTemporaryDir directory;
        const QString runtime = directory.path() + u"/runtime"_s;
        const QString data = directory.path() + u"/data"_s;
        ASSERT_TRUE(QDir().mkdir(runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        const EarlierProgram program(runtime, earlier.reply);
        InstanceLock lock({data}, {directory.path() + u"/other-runtime"_s, runtime});
        const InstanceLock::Result result = lock.take();
        ASSERT_EQ(result.outcome, InstanceLock::Outcome::earlier) << earlier.name;
        EXPECT_EQ(result.path, lockIn(runtime)) << earlier.name;
        EXPECT_FALSE(lock.held()) << earlier.name;
        EXPECT_FALSE(QFileInfo::exists(data)) << earlier.name;
        const QStringList urls{u"vellomira://mixer/panel"_s};
        EXPECT_EQ(SingleInstance::forwardToEarlier(result.path, urls, within(earlier.wait)),
                  earlier.delivery)
            << earlier.name;
        // The silent program may read the request only after the start stopped waiting.
        EXPECT_TRUE(eventually([&] { return !program.requests().isEmpty(); })) << earlier.name;
        EXPECT_EQ(program.requests(), QList<QByteArray>{SingleInstance::encode(urls)})
            << earlier.name;
    }
}

// A start of the earlier version, as it was made: it takes the lock in its temporary folder
// exclusively and, finding it held, hands its request to the socket beside it, trying again
// while nothing listens there yet, and waits ten seconds for the answer.
enum class EarlierStart { ran, handedOver, notAnswered };

EarlierStart startOfTheEarlierVersion(const QString& folder, const QByteArray& request) {
    const int lock = ::open(QFile::encodeName(lockIn(folder)).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        ::close(lock);
        return EarlierStart::ran;
    }
    ::close(lock);
    const QByteArray path = QFile::encodeName(folder + u"/app.vellomira.instance"_s);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const timeval limit{10, 0};
            ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::send(socket, request.constData(), request.size(), MSG_NOSIGNAL);
            char answer[4] = {};
            const ssize_t got = ::recv(socket, answer, 3, MSG_WAITALL);
            ::close(socket);
            return got == 3 && QByteArray(answer) == "ok\n" ? EarlierStart::handedOver
                                                            : EarlierStart::notAnswered;
        }
        ::close(socket);
        if (std::chrono::steady_clock::now() > deadline) {
            return EarlierStart::notAnswered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Runs a start of the earlier version on another thread while this one runs the event loop.
EarlierStart startOfTheEarlierVersionBeside(const QString& folder, const QByteArray& request) {
    auto result =
        std::async(std::launch::async, [&] { return startOfTheEarlierVersion(folder, request); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    return result.get();
}

// A start of the earlier version, made while this one runs, hands its request over to it instead
// of running beside it: where it keeps the earlier version's lock apart from the data's, where
// that lock is the data's own, and where programs of other data share the runtime folder, one of
// which answers. Once the program has ended, such a start runs.
TEST(EarlierProgramTest, AStartOfTheEarlierVersionHandsOverToThisProgram) {
    const QByteArray request = SingleInstance::encode({u"vellomira://mixer/panel"_s});
    const struct {
        const char* name;
        // The data folders of the programs of this version, in the folder of the test.
        QList<QStringList> programs;
    } cases[] = {
        {"a program beside the runtime folder", {{u"data"_s}}},
        {"a program whose data is in the runtime folder", {{u"runtime"_s}}},
        {"two programs of other data", {{u"data"_s}, {u"other data"_s}}},
    };
    for (const auto& beside : cases) {
        QTemporaryDir directory;
        const QString runtime = directory.path() + u"/runtime"_s;
        ASSERT_TRUE(QDir().mkdir(runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        std::vector<std::unique_ptr<InstanceLock>> locks;
        std::vector<std::unique_ptr<SingleInstance>> instances;
        QList<QStringList> received;
        for (const QStringList& folders : beside.programs) {
            QStringList data;
            for (const QString& folder : folders) {
                data.append(directory.path() + u'/' + folder);
            }
            locks.push_back(std::make_unique<InstanceLock>(data, QStringList{runtime}));
            ASSERT_EQ(locks.back()->take().outcome, InstanceLock::Outcome::taken) << beside.name;
            instances.push_back(std::make_unique<SingleInstance>(*locks.back(), runtime));
            ASSERT_TRUE(instances.back()->listen([&](const QStringList& urls) {
                received.append(urls);
            })) << beside.name;
        }
        EXPECT_EQ(startOfTheEarlierVersionBeside(runtime, request), EarlierStart::handedOver)
            << beside.name;
        EXPECT_EQ(received, QList<QStringList>{{u"vellomira://mixer/panel"_s}}) << beside.name;
        instances.clear();
        locks.clear();
        EXPECT_FALSE(QFile::exists(runtime + u"/app.vellomira.instance"_s)) << beside.name;
        EXPECT_EQ(startOfTheEarlierVersion(runtime, request), EarlierStart::ran) << beside.name;
    }
}

// Only a lock that the earlier version could have held, found as the locks beside the data are,
// stops a start: whatever else stands there is passed over, never followed, and left as it was.
TEST(EarlierProgramTest, OnlyTheEarlierVersionsOwnLockIsTakenForIt) {
    const bool root = ::geteuid() == 0;
    // Each makes, from the lock in the folder `runtime` (a private folder of this user), what a
    // start finds there; the lock is held by another open file unless the program ended.
    const struct {
        const char* name;
        bool needsRoot;
        bool running;
        std::function<void(const QString& runtime, const QString& beside)> make;
        InstanceLock::Outcome outcome;
    } cases[] = {
        {"its lock held", false, true, [](const QString&, const QString&) {},
         InstanceLock::Outcome::earlier},
        {"its lock left by an ended program", false, false, [](const QString&, const QString&) {},
         InstanceLock::Outcome::taken},
        {"a link to a held lock", false, true,
         [](const QString& runtime, const QString& beside) {
             EXPECT_TRUE(QFile::rename(lockIn(runtime), beside + u"/held"_s));
             EXPECT_TRUE(QFile::link(beside + u"/held"_s, lockIn(runtime)));
         },
         InstanceLock::Outcome::taken},
        {"a held lock others can write", false, true,
         [](const QString& runtime, const QString&) {
             EXPECT_EQ(::chmod(QFile::encodeName(lockIn(runtime)).constData(), 0666), 0);
         },
         InstanceLock::Outcome::taken},
        {"a held lock in a folder others can enter", false, true,
         [](const QString& runtime, const QString&) {
             EXPECT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0755), 0);
         },
         InstanceLock::Outcome::taken},
        {"a held lock of another user", true, true,
         [](const QString& runtime, const QString&) {
             EXPECT_EQ(::chown(QFile::encodeName(lockIn(runtime)).constData(), 65534, 65534), 0);
         },
         InstanceLock::Outcome::taken},
    };
    for (const auto& found : cases) {
        if (found.needsRoot && !root) {
            continue;
        }
        QTemporaryDir directory;
        const QString runtime = directory.path() + u"/runtime"_s;
        ASSERT_TRUE(QDir().mkdir(runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        QFile earlierLock(lockIn(runtime));
        ASSERT_TRUE(earlierLock.open(QIODevice::ReadWrite));
        ASSERT_EQ(::fchmod(earlierLock.handle(), 0600), 0);
        if (found.running) {
            ASSERT_EQ(::flock(earlierLock.handle(), LOCK_EX | LOCK_NB), 0);
        }
        found.make(runtime, directory.path());
        const QStringList before = QDir(runtime).entryList(QDir::AllEntries | QDir::System);
        InstanceLock lock({directory.path() + u"/data"_s}, {runtime});
        EXPECT_EQ(lock.take().outcome, found.outcome) << found.name;
        EXPECT_EQ(QDir(runtime).entryList(QDir::AllEntries | QDir::System), before) << found.name;
    }
}

// Starts that look at the earlier version's lock at the same moment, and a runtime folder that is
// also where the data's lock is: neither is taken for a program of the earlier version.
TEST(EarlierProgramTest, ThisVersionsStartsAreNotTakenForTheEarlierProgram) {
    QTemporaryDir directory;
    const QString runtime = directory.path();
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    {
        // Another start looking meanwhile holds the lock the way a start looks: shared.
        QFile looking(lockIn(runtime));
        ASSERT_TRUE(looking.open(QIODevice::ReadWrite));
        ASSERT_EQ(::fchmod(looking.handle(), 0600), 0);
        ASSERT_EQ(::flock(looking.handle(), LOCK_SH | LOCK_NB), 0);
        InstanceLock lock({runtime + u"/data"_s}, {runtime});
        EXPECT_EQ(lock.take().outcome, InstanceLock::Outcome::taken);
    }
    InstanceLock first({runtime}, {runtime});
    ASSERT_EQ(first.take().outcome, InstanceLock::Outcome::taken);
    EXPECT_EQ(InstanceLock({runtime}, {runtime}).take().outcome, InstanceLock::Outcome::busy);
}

// A program whose data and settings folders are in a home of their own, its keeper told by the
// real watcher, taking requests in a runtime folder or, where it has none, beside its data lock.
struct KeptProgram {
    explicit KeptProgram(bool runtimeFolder)
        : runtime(runtimeFolder ? home.path() + u"/runtime"_s : data) {
        EXPECT_TRUE(QDir().mkpath(runtime));
        EXPECT_EQ(lock.take().outcome, InstanceLock::Outcome::taken);
        EXPECT_TRUE(instance.listen([this](const QStringList& urls) { received.append(urls); }));
        keeper =
            std::make_unique<InstanceKeeper>(lock, instance, watcher, scheduler,
                                             [this](const QString& lockPath) { lost = lockPath; });
    }

    QTemporaryDir home;
    const QString data = home.path() + u"/share/app.vellomira"_s;
    const QString settings = home.path() + u"/config/vellomira"_s;
    const QString runtime;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    InotifyPathWatcher watcher{scheduler};
    InstanceLock lock{{data, settings}};
    SingleInstance instance{lock, runtime};
    QList<QStringList> received;
    std::optional<QString> lost;
    std::unique_ptr<InstanceKeeper> keeper;

    // Both locks held, and the socket there.
    bool restored() const {
        return InstanceLock::holderOf(lockIn(data)).held &&
               InstanceLock::holderOf(lockIn(settings)).held &&
               QFileInfo::exists(instance.socketPath());
    }
};

// Runs this thread's event loop until `done` holds, two minutes at most.
bool eventsUntil(const std::function<bool()>& done) {
    return processEventsUntil(done, 120);
}

// Removes what the folder holds, as `rm -rf folder/*` does, and leaves the folder.
bool emptied(const QString& folder) {
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System |
                                                      QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!QFile::remove(folder + u'/' + name)) {
            return false;
        }
    }
    return true;
}

// A user who resets the program by removing its folders while it runs, or its lock or socket
// alone: the program takes its lock again at once, and a start made then hands over to it.
TEST(InstanceKeeperTest, ARunningProgramTakesBackWhatWasRemovedAndAStartHandsOverToIt) {
    const struct {
        const char* name;
        bool runtimeFolder;
        std::function<void(const KeptProgram&)> remove;
    } cases[] = {
        {"both folders", true,
         [](const KeptProgram& p) {
             EXPECT_TRUE(QDir(p.data).removeRecursively());
             EXPECT_TRUE(QDir(p.settings).removeRecursively());
         }},
        {"both folders, with the socket beside the lock", false,
         [](const KeptProgram& p) {
             EXPECT_TRUE(QDir(p.data).removeRecursively());
             EXPECT_TRUE(QDir(p.settings).removeRecursively());
         }},
        {"the settings' lock", true,
         [](const KeptProgram& p) { EXPECT_TRUE(QFile::remove(lockIn(p.settings))); }},
        {"the socket", true,
         [](const KeptProgram& p) { EXPECT_TRUE(QFile::remove(p.instance.socketPath())); }},
    };
    for (const auto& c : cases) {
        KeptProgram program(c.runtimeFolder);
        c.remove(program);
        // A file gone from a folder that is still there is made again once the folder stayed.
        EXPECT_TRUE(eventsUntil([&] { return program.restored() || program.keeper->isWaiting(); }))
            << c.name;
        program.scheduler.advance(InstanceKeeper::settleDelay);
        EXPECT_TRUE(eventsUntil([&] { return program.restored(); })) << c.name;
        for (const QString& folder : {program.data, program.settings}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0) << c.name;
            EXPECT_EQ(info.st_mode & 07777, 0700u) << c.name;
        }
        InstanceLock second({program.data, program.settings});
        const InstanceLock::Result found = second.take();
        EXPECT_EQ(found.outcome, InstanceLock::Outcome::busy) << c.name;
        EXPECT_EQ(forwardFromElsewhere(found.path, {QString::fromUtf8(c.name)}), taken) << c.name;
        EXPECT_EQ(program.received, QList<QStringList>{{QString::fromUtf8(c.name)}}) << c.name;
        EXPECT_FALSE(program.lost) << c.name;
    }
}

// `rm -rf` empties a folder before it removes it: a lock made again in the folder meanwhile would
// keep the folder from going. The program waits for it to go, then takes its lock back at once.
TEST(InstanceKeeperTest, AFolderBeingRemovedIsNotFilledAgainBeforeItGoes) {
    for (const bool runtimeFolder : {true, false}) {
        KeptProgram program(runtimeFolder);
        for (const QString& folder : {program.data, program.settings}) {
            ASSERT_TRUE(emptied(folder)) << runtimeFolder;
        }
        // Taken back on a look from before the files went, the removal going on meanwhile: nothing
        // is made in the folders still there.
        EXPECT_EQ(program.lock.retake(false).outcome, InstanceLock::Outcome::taken);
        program.instance.listenAgain(false);
        for (const QString& folder : {program.data, program.settings}) {
            EXPECT_TRUE(
                QDir(folder).isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                << runtimeFolder;
        }
        EXPECT_TRUE(eventsUntil([&] { return program.keeper->isWaiting(); })) << runtimeFolder;
        EXPECT_TRUE(QDir().rmdir(program.data)) << runtimeFolder;
        EXPECT_TRUE(QDir().rmdir(program.settings)) << runtimeFolder;
        EXPECT_TRUE(eventsUntil([&] { return program.restored(); })) << runtimeFolder;
        EXPECT_EQ(InstanceLock({program.data, program.settings}).take().outcome,
                  InstanceLock::Outcome::busy)
            << runtimeFolder;
    }
}

// The race of a reset: a start made at once after the folders were removed may take the new lock
// before the running program takes it back. That start is the program; the running one is told
// to end, and keeps nothing of the new folders, its socket's path left to the start.
TEST(InstanceKeeperTest, AStartThatTookTheLockFirstIsTheProgramAndTheOtherIsToldToEnd) {
    for (const bool runtimeFolder : {true, false}) {
        KeptProgram program(runtimeFolder);
        ASSERT_TRUE(QDir(program.data).removeRecursively());
        ASSERT_TRUE(QDir(program.settings).removeRecursively());
        // Before the running program hears of it.
        InstanceLock next({program.data, program.settings});
        ASSERT_EQ(next.take().outcome, InstanceLock::Outcome::taken);
        SingleInstance nextInstance(next, program.runtime);
        QList<QStringList> nextReceived;
        ASSERT_TRUE(
            nextInstance.listen([&](const QStringList& urls) { nextReceived.append(urls); }));

        EXPECT_TRUE(eventsUntil([&] { return program.lost.has_value(); })) << runtimeFolder;
        EXPECT_EQ(program.lost, lockIn(program.data)) << runtimeFolder;
        QStringList left{u"app.vellomira.lock"_s};
        if (!runtimeFolder) {
            left.append(next.socketName());
        }
        left.sort();
        EXPECT_EQ(
            QDir(program.data)
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDir::Name),
            left)
            << runtimeFolder;
        EXPECT_EQ(forwardFromElsewhere(lockIn(program.data), {u"vellomira://a"_s}), taken)
            << runtimeFolder;
        EXPECT_EQ(nextReceived, QList<QStringList>{{u"vellomira://a"_s}}) << runtimeFolder;
        EXPECT_TRUE(program.received.isEmpty()) << runtimeFolder;
    }
}

// A folder emptied while the program runs, the folder left, and a start of the same data made at
// once: that start makes a new lock file there, finds the settings' lock held and hands over. The
// program takes the new file, or a start with settings of its own would find it held by nobody
// and run on the same history. A start that still holds the new file is waited for, unless it
// keeps it without a word as only a program does.
TEST(InstanceKeeperTest, ALockFileMadeAnewInAnEmptiedFolderIsTakenBack) {
    const struct {
        const char* name;
        bool runtimeFolder;
        // Looks again while the start holds the new file; none: the start let go at once.
        int looksWhileHeld;
        bool startLetsGo;
    } cases[] = {
        {"a start that handed over at once", true, 0, true},
        {"a start that handed over at once, the socket beside the lock", false, 0, true},
        {"a start that held the new file for a few looks", true, 8, true},
        {"a start that kept the new file without a word", true,
         int(InstanceKeeper::settleDelay / InstanceKeeper::lookAgainDelay), false},
    };
    for (const auto& c : cases) {
        KeptProgram program(c.runtimeFolder);
        ASSERT_TRUE(emptied(program.data)) << c.name;
        if (c.looksWhileHeld == 0) {
            InstanceLock start({program.data, program.settings});
            const InstanceLock::Result found = start.take();
            EXPECT_EQ(found.outcome, InstanceLock::Outcome::busy) << c.name;
            EXPECT_EQ(found.path, lockIn(program.settings)) << c.name;
        } else {
            FileDescriptor held(::open(QFile::encodeName(lockIn(program.data)).constData(),
                                       O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0) << c.name;
            program.keeper->check();
            for (int look = 0; look < c.looksWhileHeld; ++look) {
                EXPECT_FALSE(program.lost) << c.name << ", look " << look;
                program.scheduler.advance(InstanceKeeper::lookAgainDelay);
            }
            if (!c.startLetsGo) {
                EXPECT_EQ(program.lost, lockIn(program.data)) << c.name;
                continue;
            }
            EXPECT_FALSE(program.lost) << c.name;
            held = FileDescriptor();
            program.scheduler.advance(InstanceKeeper::lookAgainDelay);
        }
        EXPECT_TRUE(eventsUntil([&] { return InstanceLock::holderOf(lockIn(program.data)).held; }))
            << c.name;
        // A socket gone with the folder's files is made again once the folder stayed.
        program.scheduler.advance(InstanceKeeper::settleDelay);
        EXPECT_TRUE(eventsUntil([&] { return program.restored(); })) << c.name;
        InstanceLock otherSettings({program.data, program.home.path() + u"/other-config"_s});
        const InstanceLock::Result found = otherSettings.take();
        EXPECT_EQ(found.outcome, InstanceLock::Outcome::busy) << c.name;
        EXPECT_EQ(found.path, lockIn(program.data)) << c.name;
        EXPECT_EQ(forwardFromElsewhere(found.path, {QString::fromUtf8(c.name)}), taken) << c.name;
        EXPECT_EQ(program.received, QList<QStringList>{{QString::fromUtf8(c.name)}}) << c.name;
        EXPECT_FALSE(program.lost) << c.name;
    }
}

} // namespace
} // namespace vellomira
