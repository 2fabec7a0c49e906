#include "Host/Linux/InotifyPathWatcher.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

void writeFile(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Runs the event loop until `done` holds, two minutes at most: the watcher's news comes through
// it, as late as a busy machine makes it.
bool eventsUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(120000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// A folder with a lock file (held open, as the program holds its lock) and a history folder in
// it, in a temporary folder; the watched path and what each case does to it.
struct Watched {
    QTemporaryDir directory;
    QString folder = directory.path() + u"/app.vellomira"_s;
    QString lock = folder + u"/app.vellomira.lock"_s;
    QString history = folder + u"/ClipboardHistory"_s;
    int held = -1;

    Watched() {
        EXPECT_TRUE(QDir().mkpath(history));
        writeFile(lock);
        held = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
    }
    ~Watched() { ::close(held); }
};

// Each way a path comes to name something else is told, again and again, for as long as the
// watch lasts.
TEST(InotifyPathWatcherTest, EveryWayAPathComesToNameAnotherFileIsTold) {
    const struct {
        const char* name;
        QString Watched::*path;
        std::function<void(Watched&)> change;
    } cases[] = {
        {"a file held open removed", &Watched::lock,
         [](Watched& w) { EXPECT_TRUE(QFile::remove(w.lock)); }},
        {"a file replaced by another", &Watched::lock,
         [](Watched& w) {
             writeFile(w.folder + u"/new"_s);
             EXPECT_EQ(::rename(QFile::encodeName(w.folder + u"/new"_s).constData(),
                                QFile::encodeName(w.lock).constData()),
                       0);
         }},
        {"a file's folder removed with it", &Watched::lock,
         [](Watched& w) { EXPECT_TRUE(QDir(w.folder).removeRecursively()); }},
        {"a folder removed", &Watched::history,
         [](Watched& w) { EXPECT_TRUE(QDir(w.history).removeRecursively()); }},
        {"a folder's folder moved away", &Watched::history,
         [](Watched& w) { EXPECT_TRUE(QDir().rename(w.folder, w.folder + u".old"_s)); }},
    };
    for (const auto& c : cases) {
        ManualClock clock;
        ManualScheduler scheduler(clock);
        InotifyPathWatcher watcher(scheduler);
        Watched watched;
        int told = 0;
        // The one told makes the path anew, as the program takes its lock again: the watch
        // follows the path, not the file it named.
        const auto watch = watcher.watch(watched.*c.path, [&] {
            if (++told == 1) {
                EXPECT_TRUE(QDir().mkpath(watched.history));
                writeFile(watched.lock);
            }
        });
        EXPECT_EQ(watcher.polledPaths(), 0) << c.name;
        c.change(watched);
        EXPECT_TRUE(eventsUntil([&] { return told > 0; })) << c.name;
        EXPECT_EQ(watcher.polledPaths(), 0) << c.name;
        const int before = told;
        EXPECT_TRUE(QFile::remove(watched.lock)) << c.name;
        EXPECT_TRUE(QDir(watched.history).removeRecursively()) << c.name;
        EXPECT_TRUE(eventsUntil([&] { return told > before; })) << c.name;
    }
}

// A user whose inotify watches are all taken by other programs (an editor or a sync tool that
// watches a large tree): the path is looked at now and then instead, and a change is still told.
// Run in a user namespace of its own whose watches are none, so that other programs' are left
// alone.
TEST(InotifyPathWatcherTest, WithTheUsersWatchesUsedUpAChangeIsFoundByLooking) {
    const char* inside = "VELLOMIRA_INOTIFY_WATCHES_USED_UP";
    if (!qEnvironmentVariableIsSet(inside)) {
        QProcess again;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(inside), u"1"_s);
        again.setProcessEnvironment(environment);
        again.start(u"unshare"_s,
                    {u"--user"_s, u"--map-root-user"_s, u"sh"_s, u"-c"_s,
                     u"echo 0 >/proc/sys/user/max_inotify_watches && exec \"$0\" \"$1\""_s,
                     QCoreApplication::applicationFilePath(),
                     u"--gtest_filter=InotifyPathWatcherTest."
                     "WithTheUsersWatchesUsedUpAChangeIsFoundByLooking"_s});
        ASSERT_TRUE(again.waitForFinished(120000));
        const QString said =
            QString::fromUtf8(again.readAllStandardOutput() + again.readAllStandardError());
        if (!said.contains(u"[ RUN      ]"_s)) {
            GTEST_SKIP() << "no user namespace of its own here: " << said.toStdString();
        }
        EXPECT_EQ(again.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains(u"[  PASSED  ] 1 test"_s)) << said.toStdString();
        return;
    }
    ManualClock clock;
    ManualScheduler scheduler(clock);
    InotifyPathWatcher watcher(scheduler);
    Watched watched;
    int told = 0;
    const auto watch = watcher.watch(watched.lock, [&] { ++told; });
    EXPECT_EQ(watcher.polledPaths(), 1);
    scheduler.advance(InotifyPathWatcher::pollInterval * 3);
    EXPECT_EQ(told, 0);
    ASSERT_TRUE(QFile::remove(watched.lock));
    scheduler.advance(InotifyPathWatcher::pollInterval);
    EXPECT_EQ(told, 1);
    writeFile(watched.lock);
    scheduler.advance(InotifyPathWatcher::pollInterval);
    EXPECT_EQ(told, 2);
}

} // namespace
} // namespace vellomira
