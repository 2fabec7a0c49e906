#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Support/CpuTimer.h"
#include "Support/Fixtures.h"
#include "Support/HostileFiles.h"
#include "Support/SettledDesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <latch>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

void writeEntryFile(const QString& path, const QByteArray& content) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray entryText(const QString& name) {
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=sh\n";
}

// `count` entries, "app-0" to "app-<count - 1>", named "Aplicación <n>".
void writeEntries(const QString& folder, int count) {
    for (int i = 0; i < count; ++i) {
        writeEntryFile(folder + u"/app-%1.desktop"_s.arg(i), entryText(u"Aplicación %1"_s.arg(i)));
    }
}

// Written in the folder `elsewhere` and renamed into `folder` over what was there, as package
// managers write entries.
void renameInto(const QString& elsewhere, const QString& folder, const QString& file,
                const QString& name) {
    writeEntryFile(elsewhere + u'/' + file, entryText(name));
    ASSERT_EQ(::rename(QFile::encodeName(elsewhere + u'/' + file),
                       QFile::encodeName(folder + u'/' + file)),
              0);
}

std::optional<QString> nameOf(const DesktopEntries& entries, const QString& id) {
    const std::optional<DesktopEntries::Entry> entry = entries.entry(id);
    return entry ? std::optional<QString>(entry->name) : std::nullopt;
}

TEST(DesktopEntriesTest, ReadOnItsQueueAndToldOnTheMainThreadWhenTheReadEnds) {
    QTemporaryDir first;
    ASSERT_TRUE(first.isValid());
    // An id in the first data directory stands for it in the later ones, hidden or not.
    writeEntryFile(first.filePath(u"applications/debian-xterm.desktop"_s),
                   entryText(u"XTerm propio"_s));
    writeEntryFile(first.filePath(u"applications/lxterminal.desktop"_s),
                   entryText(u"Oculto"_s) + "Hidden=true\n");
    test::SettledDesktopEntries index(DesktopEntries::Places::of(
        {first.path(), test::fixturePath(QStringLiteral("DesktopEntries"))}));
    const DesktopEntries& entries = *index.entries;
    int told = 0;
    std::shared_ptr<void> observing = index.entries->observe([&] { ++told; });

    // Nothing is read on the main thread: until the index's queue runs, nothing is known.
    EXPECT_FALSE(entries.isRead());
    EXPECT_FALSE(entries.forName(u"xterm"_s));
    EXPECT_EQ(index.queue->pendingCount(), 1);
    EXPECT_EQ(index.queue->drain(), 1);
    // Read, but not back on the main thread yet: lookups answer with what they knew.
    EXPECT_FALSE(entries.isRead());
    EXPECT_FALSE(entries.forName(u"xterm"_s));
    EXPECT_EQ(told, 0);

    index.scheduler.runPending();
    EXPECT_TRUE(entries.isRead());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(nameOf(entries, u"debian-xterm"_s), u"XTerm propio"_s);
    // The later entry of that id, whose StartupWMClass XTerm windows matched, is not there.
    EXPECT_FALSE(entries.forWindow(std::nullopt, u"xterm"_s, u"XTerm"_s));
    EXPECT_FALSE(entries.forName(u"lxterminal"_s));
    EXPECT_EQ(nameOf(entries, u"kde4-konsole.desktop"_s), u"Konsole"_s);

    // A change is told to whoever still observes.
    writeEntryFile(first.filePath(u"applications/sakura.desktop"_s), entryText(u"Sakura"_s));
    index.settle();
    EXPECT_EQ(told, 2);
    observing.reset();
    writeEntryFile(first.filePath(u"applications/tilix.desktop"_s), entryText(u"Tilix"_s));
    index.settle();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(nameOf(entries, u"tilix"_s), u"Tilix"_s);
}

// Holds the index's reader where it hands its read over to the main thread, until the test
// lets it go: the read is then under way for certain.
class HeldScheduler final : public Scheduler {
public:
    explicit HeldScheduler(Scheduler& inner) : inner_(inner) {}

    TimerID schedule(double seconds, Task task) override {
        return inner_.schedule(seconds, std::move(task));
    }
    TimerID scheduleRepeating(double seconds, Task task) override {
        return inner_.scheduleRepeating(seconds, std::move(task));
    }
    TimerID watch(double seconds, std::function<qint64()> value, Task task) override {
        return inner_.watch(seconds, std::move(value), std::move(task));
    }
    void cancel(TimerID id) override { inner_.cancel(id); }
    void post(Task task) override {
        reached.count_down();
        released.wait();
        inner_.post(std::move(task));
    }

    std::latch reached{1};
    std::latch released{1};

private:
    Scheduler& inner_;
};

TEST(DesktopEntriesTest, ALookupWhileAReadIsUnderWayAnswersAtOnce) {
    const test::Deadline deadline(120);
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    writeEntries(data.filePath(u"applications"_s), 50);
    ManualClock clock;
    ManualScheduler scheduler(clock);
    HeldScheduler held(scheduler);
    const auto queue = std::make_shared<ManualWorkQueue::State>();
    DesktopEntries entries(DesktopEntries::Places::of({data.path()}), held,
                           std::make_unique<ManualWorkQueue>(queue));

    std::thread reader([&] { queue->drain(); });
    held.reached.wait();
    EXPECT_EQ(entries.filesRead(), 50);
    EXPECT_FALSE(entries.forName(u"app-7"_s));
    EXPECT_FALSE(entries.forWindow(u"app-7"_s, u"app-7"_s, u"App"_s));
    held.released.count_down();
    reader.join();
    scheduler.runPending();
    EXPECT_EQ(nameOf(entries, u"app-7"_s), u"Aplicación 7"_s);
}

// Each change is read alone; what no desktop installs is passed over without being read.
TEST(DesktopEntriesTest, ChangesAreReadAloneAndWhatNoDesktopInstallsIsPassedOver) {
    const test::Deadline deadline(120);
    QTemporaryDir data;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(data.isValid() && elsewhere.isValid());
    const QString applications = data.filePath(u"applications"_s);
    writeEntries(applications, 50);
    test::SettledDesktopEntries index(DesktopEntries::Places::of({data.path()}));
    const DesktopEntries& entries = *index.entries;
    int told = 0;
    const std::shared_ptr<void> observing = index.entries->observe([&] { ++told; });
    index.settle();
    ASSERT_EQ(entries.filesRead(), 50);
    ASSERT_EQ(told, 1);

    // A folder made elsewhere and moved in whole, as package managers put folders in place.
    const auto moveIn = [&](const QString& relative, const QByteArray& content) {
        const QString top = relative.section(u'/', 0, 0);
        writeEntryFile(elsewhere.filePath(relative), content);
        ASSERT_TRUE(QDir().rename(elsewhere.filePath(top), applications + u'/' + top));
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        // Ids and the names they have after the change.
        std::vector<std::pair<QString, std::optional<QString>>> expected;
        int reads;
        bool told;
    };
    const std::vector<Step> steps = {
        {"an entry added",
         [&] { writeEntryFile(applications + u"/nuevo.desktop"_s, entryText(u"Nuevo"_s)); },
         {{u"nuevo"_s, u"Nuevo"_s}},
         1,
         true},
        {"an entry renamed over another, as package managers write them",
         [&] { renameInto(elsewhere.path(), applications, u"app-3.desktop"_s, u"Tres"_s); },
         {{u"app-3"_s, u"Tres"_s}, {u"app-2"_s, u"Aplicación 2"_s}},
         1,
         true},
        {"an entry written again in place",
         [&] { writeEntryFile(applications + u"/app-4.desktop"_s, entryText(u"Cuatro"_s)); },
         {{u"app-4"_s, u"Cuatro"_s}},
         1,
         true},
        {"an entry touched, its content as it was",
         [&] {
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(applications + u"/app-9.desktop"_s),
                                   nullptr, 0),
                       0);
         },
         {{u"app-9"_s, u"Aplicación 9"_s}},
         1,
         false},
        {"an entry removed",
         [&] { ASSERT_TRUE(QFile::remove(applications + u"/app-5.desktop"_s)); },
         {{u"app-5"_s, std::nullopt}},
         0,
         true},
        {"an entry of a gigabyte",
         [&] { ASSERT_TRUE(test::makeSparseFile(applications + u"/enorme.desktop"_s, 1LL << 30)); },
         {{u"enorme"_s, std::nullopt}},
         0,
         true},
        {"a pipe named as an entry",
         [&] { ASSERT_TRUE(test::makePipe(applications + u"/tubo.desktop"_s)); },
         {{u"tubo"_s, std::nullopt}},
         0,
         true},
        {"a folder of entries moved in: its ids take its name",
         [&] { moveIn(u"kde4/konsole.desktop"_s, entryText(u"Konsole"_s)); },
         {{u"kde4-konsole"_s, u"Konsole"_s}},
         1,
         true},
        {"a folder removed",
         [&] { ASSERT_TRUE(QDir(applications + u"/kde4"_s).removeRecursively()); },
         {{u"kde4-konsole"_s, std::nullopt}},
         0,
         true},
        {"folders deeper than three levels",
         [&] {
             writeEntryFile(elsewhere.filePath(u"a/b/c/d/hondo.desktop"_s), entryText(u"Hondo"_s));
             moveIn(u"a/b/c/tres.desktop"_s, entryText(u"Tres niveles"_s));
         },
         {{u"a-b-c-tres"_s, u"Tres niveles"_s}, {u"a-b-c-d-hondo"_s, std::nullopt}},
         1,
         true},
        {"a link to a folder elsewhere is followed",
         [&] {
             writeEntryFile(elsewhere.filePath(u"otro/otro.desktop"_s), entryText(u"Otro"_s));
             ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.filePath(u"otro"_s)).constData(),
                                 QFile::encodeName(applications + u"/enlace"_s).constData()),
                       0);
         },
         {{u"enlace-otro"_s, u"Otro"_s}},
         1,
         true},
        {"a link back to a folder it is in is not",
         [&] {
             ASSERT_EQ(::symlink(".", QFile::encodeName(applications + u"/bucle"_s).constData()),
                       0);
         },
         {{u"bucle-nuevo"_s, std::nullopt}, {u"nuevo"_s, u"Nuevo"_s}},
         0,
         false},
        {"the applications folder removed and made again",
         [&] {
             ASSERT_TRUE(QDir(applications).removeRecursively());
             writeEntryFile(elsewhere.filePath(u"applications/unico.desktop"_s),
                            entryText(u"Único"_s));
             ASSERT_TRUE(QDir().rename(elsewhere.filePath(u"applications"_s), applications));
         },
         {{u"unico"_s, u"Único"_s}, {u"nuevo"_s, std::nullopt}, {u"app-1"_s, std::nullopt}},
         1,
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int readBefore = entries.filesRead();
        const int toldBefore = told;
        step.change();
        index.settle();
        for (const auto& [id, name] : step.expected) {
            EXPECT_EQ(nameOf(entries, id), name) << id.toStdString();
        }
        EXPECT_EQ(entries.filesRead() - readBefore, step.reads);
        EXPECT_EQ(told > toldBefore, step.told);
    }
}

// More changes at once than the system keeps telling (16,384 by default): what it could not tell
// is found by comparing every file with what was read of it, each new file read once.
TEST(DesktopEntriesTest, ChangesTooManyToBeToldAreAllFound) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    writeEntries(data.filePath(u"applications"_s), 1);
    test::SettledDesktopEntries index(DesktopEntries::Places::of({data.path()}));
    index.settle();
    ASSERT_EQ(index.entries->filesRead(), 1);

    // Each file made and written is two changes; the first one is written again.
    writeEntries(data.filePath(u"applications"_s), 10000);
    index.settle();
    for (const int n : {1, 5000, 9999}) {
        EXPECT_EQ(nameOf(*index.entries, u"app-%1"_s.arg(n)), u"Aplicación %1"_s.arg(n));
    }
    EXPECT_EQ(index.entries->filesRead(), 1 + 10000);
}

// A folder the system lets the index watch no longer is read again every ten seconds, each file
// read only when it changed, until it can be watched again: the user's watches used up by an
// editor or a sync tool watching a large tree (the system counts them per user), or no descriptor
// to spare for watching anything.
TEST(DesktopEntriesTest, FoldersThatCannotBeWatchedAreReadAgainEveryTenSeconds) {
    struct Case {
        const char* name;
        // Below the data directory: the folder whose watch is refused, every one when empty,
        // and the folder of entries the case changes.
        QString refused;
        int error;
        QString folder;
        // The ids of that folder start with it.
        QString prefix;
        // The folder is made only once the index has read the data directory.
        bool madeLater;
        // No watches to be had at all while the index is made: none can be added later either.
        bool noDescriptor;
    };
    const std::vector<Case> cases = {
        {"the user's watches used up", {}, ENOSPC, u"applications"_s, {}, false, false},
        {"a subfolder past the limit", u"applications/kde4"_s, ENOSPC, u"applications/kde4"_s,
         u"kde4-"_s, false, false},
        {"a data directory that cannot be watched for its applications folder",
         u"."_s,
         ENOMEM,
         u"applications"_s,
         {},
         true,
         false},
        {"no descriptor to spare", {}, 0, u"applications"_s, {}, false, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        const QString folder = data.filePath(row.folder);
        if (!row.madeLater) {
            writeEntries(folder, 3);
        }
        bool refusing = true;
        const QByteArray refused = QFile::encodeName(
            row.refused.isEmpty() ? QString() : QDir::cleanPath(data.filePath(row.refused)));
        const auto addWatch = [&](int fd, const char* path, std::uint32_t mask) {
            if (refusing && (refused.isEmpty() || refused == path)) {
                errno = row.error;
                return -1;
            }
            return ::inotify_add_watch(fd, path, mask);
        };
        std::optional<test::SettledDesktopEntries> index;
        if (row.noDescriptor) {
            rlimit saved{};
            ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
            const int lowestFree = ::dup(0);
            ASSERT_GE(lowestFree, 0);
            ::close(lowestFree);
            rlimit none = saved;
            none.rlim_cur = rlim_t(lowestFree);
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
            index.emplace(DesktopEntries::Places::of({data.path()}), addWatch);
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        } else {
            index.emplace(DesktopEntries::Places::of({data.path()}), addWatch);
        }
        const DesktopEntries& entries = *index->entries;
        int told = 0;
        const std::shared_ptr<void> observing = index->entries->observe([&] { ++told; });
        index->settle();
        ASSERT_TRUE(entries.isRead());
        if (!row.madeLater) {
            ASSERT_EQ(nameOf(entries, row.prefix + u"app-2"_s), u"Aplicación 2"_s);
            // Written again in place, which tells its folder nothing.
            writeEntryFile(folder + u"/app-1.desktop"_s, entryText(u"Uno"_s));
        }
        writeEntryFile(folder + u"/nuevo.desktop"_s, entryText(u"Nuevo"_s));
        const int readBefore = entries.filesRead();
        index->scheduler.advance(9.9);
        index->settle();
        EXPECT_FALSE(nameOf(entries, row.prefix + u"nuevo"_s));
        index->scheduler.advance(0.1);
        index->settle();
        EXPECT_EQ(nameOf(entries, row.prefix + u"nuevo"_s), u"Nuevo"_s);
        if (!row.madeLater) {
            EXPECT_EQ(nameOf(entries, row.prefix + u"app-1"_s), u"Uno"_s);
        }
        EXPECT_EQ(entries.filesRead() - readBefore, row.madeLater ? 1 : 2);

        // Read again with nothing changed: no file is read, nobody is told.
        const int toldBefore = told;
        index->scheduler.advance(10.0);
        index->settle();
        EXPECT_EQ(entries.filesRead() - readBefore, row.madeLater ? 1 : 2);
        EXPECT_EQ(told, toldBefore);
        if (row.noDescriptor) {
            continue;
        }

        // The watches freed: the next read watches the folder, which is read again no more, and
        // a change is heard at once.
        refusing = false;
        index->scheduler.advance(10.0);
        index->settle();
        EXPECT_EQ(index->scheduler.activeTimerCount(), 0);
        writeEntryFile(folder + u"/otro.desktop"_s, entryText(u"Otro"_s));
        index->settle();
        EXPECT_EQ(nameOf(entries, row.prefix + u"otro"_s), u"Otro"_s);
    }
}

// With its watches refused, a folder that did not change is not listed again at each read again:
// among a hundred thousand entries that cost a tenth of a processor. What installers do changes
// the folder, and is found at the next read again; an entry written again in place, which leaves
// its folder as it was, within five minutes.
TEST(DesktopEntriesTest, AFolderThatCannotBeWatchedIsListedAgainOnlyWhenItChanged) {
    QTemporaryDir data;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(data.isValid() && elsewhere.isValid());
    const QString applications = data.filePath(u"applications"_s);
    writeEntries(applications, 3);
    writeEntryFile(applications + u"/kde4/konsole.desktop"_s, entryText(u"Konsole"_s));
    test::SettledDesktopEntries index(DesktopEntries::Places::of({data.path()}),
                                      [](int, const char*, std::uint32_t) {
                                          errno = ENOSPC;
                                          return -1;
                                      });
    const DesktopEntries& entries = *index.entries;
    const auto readAgain = [&] {
        index.scheduler.advance(10.0);
        index.settle();
    };
    index.settle();
    ASSERT_EQ(nameOf(entries, u"kde4-konsole"_s), u"Konsole"_s);

    const struct {
        const char* name;
        std::function<void()> change;
        QString id;
        std::optional<QString> nameAfter;
        // Reads again until it is found, at most.
        int readsAgain;
    } steps[] = {
        {"an entry renamed into place",
         [&] { renameInto(elsewhere.path(), applications, u"app-1.desktop"_s, u"Uno"_s); },
         u"app-1"_s, u"Uno"_s, 1},
        {"an entry added to a subfolder",
         [&] {
             writeEntryFile(applications + u"/kde4/yakuake.desktop"_s, entryText(u"Yakuake"_s));
         },
         u"kde4-yakuake"_s, u"Yakuake"_s, 1},
        {"an entry removed",
         [&] { ASSERT_TRUE(QFile::remove(applications + u"/app-2.desktop"_s)); }, u"app-2"_s,
         std::nullopt, 1},
        {"an entry written again in place",
         [&] { writeEntryFile(applications + u"/app-0.desktop"_s, entryText(u"Cero"_s)); },
         u"app-0"_s, u"Cero"_s, 30},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The read again after the last change lists the folders once more; the next one, none.
        readAgain();
        const int listedBefore = entries.foldersListed();
        readAgain();
        EXPECT_EQ(entries.foldersListed(), listedBefore);
        step.change();
        for (int read = 0; read < step.readsAgain && nameOf(entries, step.id) != step.nameAfter;
             ++read) {
            readAgain();
        }
        EXPECT_EQ(nameOf(entries, step.id), step.nameAfter);
    }
}

// Removes a chain of folders "d" in `folder`, however deep, a level at a time from the top: its
// path is longer than a path may be, which QDir cannot remove.
void removeChain(const QString& folder) {
    const int top = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(top, 0);
    while (::renameat(top, "d/d", top, "e") == 0) {
        ASSERT_EQ(::unlinkat(top, "d", AT_REMOVEDIR), 0);
        ASSERT_EQ(::renameat(top, "e", top, "d"), 0);
    }
    ::unlinkat(top, "d", AT_REMOVEDIR);
    ::close(top);
}

TEST(DesktopEntriesTest, AChainOfThousandsOfFoldersCostsNothing) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    writeEntries(data.filePath(u"applications"_s), 1);
    // Made folder by folder from the one before: its path is longer than a path may be.
    int folder = ::open(QFile::encodeName(data.filePath(u"applications"_s)).constData(),
                        O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (int depth = 0; depth < 3000; ++depth) {
        ASSERT_EQ(::mkdirat(folder, "d", 0700), 0);
        const int next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY);
        ::close(folder);
        ASSERT_GE(next, 0);
        folder = next;
    }
    ::close(folder);

    const test::CpuTimer cpu;
    test::SettledDesktopEntries index(DesktopEntries::Places::of({data.path()}));
    index.settle();
    EXPECT_EQ(nameOf(*index.entries, u"app-0"_s), u"Aplicación 0"_s);
    // It took seconds when every folder was looked into.
    EXPECT_LT(cpu.elapsedMilliseconds(), 2000.0);
    removeChain(data.filePath(u"applications"_s));
}

TEST(DesktopEntriesTest, DestroyedWhileReadingItStopsWithoutReadingTheRest) {
    const test::Deadline deadline(120);
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    writeEntries(data.filePath(u"applications"_s), 20000);
    ManualClock clock;
    ManualScheduler scheduler(clock);
    {
        DesktopEntries entries(
            DesktopEntries::Places::of({data.path()}), scheduler,
            std::make_unique<ThreadWorkQueue>(QStringLiteral("app.vellomira.desktop-entries")));
        while (entries.filesRead() == 0) {
            std::this_thread::yield();
        }
    }
    // A read that ran to its end would have handed its index over.
    EXPECT_EQ(scheduler.runPending(), 0);
}

} // namespace
} // namespace vellomira
