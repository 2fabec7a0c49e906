#include "Host/Linux/PosixFileSystem.h"
#include "Host/Linux/XdgAppDirectories.h"
#include "Host/Memory/MemoryFileSystem.h"
#include "Support/HostileFiles.h"
#include "Support/ScopedEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomira {
namespace {

// The in-memory file system stands in for the real one in every store test, so both must
// keep the same contract; each case runs against both.
struct FileSystemUnderTest {
    const char* name;
    std::function<std::unique_ptr<FileSystem>()> make;
};

class FileSystemContractTest : public ::testing::TestWithParam<FileSystemUnderTest> {
protected:
    void SetUp() override {
        files = GetParam().make();
        root = dynamic_cast<MemoryFileSystem*>(files.get()) != nullptr ? QStringLiteral("/data")
                                                                       : temporary.path();
        if (auto* memory = dynamic_cast<MemoryFileSystem*>(files.get())) {
            memory->putDirectory(root, 0755);
        }
    }
    QString at(const char* relative) const {
        return root + QLatin1Char('/') + QLatin1String(relative);
    }

    QTemporaryDir temporary;
    std::unique_ptr<FileSystem> files;
    QString root;
};

TEST_P(FileSystemContractTest, PrivateDirectoriesAreMadeAndTightened) {
    ASSERT_TRUE(files->makePrivateDirectory(at("a/b")));
    EXPECT_TRUE(files->isDirectory(at("a")));
    EXPECT_EQ(files->permissions(at("a")), 0700);
    EXPECT_EQ(files->permissions(at("a/b")), 0700);

    ASSERT_TRUE(files->setPermissions(at("a"), 0755));
    ASSERT_TRUE(files->makePrivateDirectory(at("a")));
    EXPECT_EQ(files->permissions(at("a")), 0700);

    ASSERT_TRUE(files->writeAtomically(at("file"), "x"));
    QString error;
    EXPECT_FALSE(files->makePrivateDirectory(at("file"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_P(FileSystemContractTest, FilesAreReplacedWholeWithOwnerOnlyPermissions) {
    ASSERT_TRUE(files->writeAtomically(at("index.json"), "first"));
    ASSERT_TRUE(files->writeAtomically(at("index.json"), "second"));
    EXPECT_EQ(files->read(at("index.json")), QByteArray("second"));
    EXPECT_EQ(files->permissions(at("index.json")), 0600);
    EXPECT_EQ(files->list(root), QStringList{QStringLiteral("index.json")});

    QString error;
    EXPECT_FALSE(files->writeAtomically(at("missing/file"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(files->read(at("missing/file")));
    EXPECT_FALSE(files->read(root));
}

TEST_P(FileSystemContractTest, FilesWrittenUnsyncedAreWholeOwnerOnlyAndSyncedLater) {
    ASSERT_TRUE(files->makePrivateDirectory(at("items/B")));
    ASSERT_TRUE(files->writeUnsynced(at("items/B/0.bin"), "first payload"));
    ASSERT_TRUE(files->writeUnsynced(at("items/B/0.bin"), "second"));
    ASSERT_TRUE(files->writeUnsynced(at("items/B/1.bin"), QByteArray()));
    EXPECT_EQ(files->read(at("items/B/0.bin")), QByteArray("second"));
    EXPECT_EQ(files->read(at("items/B/1.bin")), QByteArray());
    EXPECT_EQ(files->permissions(at("items/B/0.bin")), 0600);
    EXPECT_EQ(files->list(at("items/B")),
              (QStringList{QStringLiteral("0.bin"), QStringLiteral("1.bin")}));
    EXPECT_TRUE(files->syncWrites({at("items/B/0.bin"), at("items/B/1.bin"), at("items/B")}));

    QString error;
    EXPECT_FALSE(files->writeUnsynced(at("missing/0.bin"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(files->exists(at("missing")));
    // What was removed since it was written needs no sync.
    EXPECT_TRUE(files->syncWrites({at("missing/0.bin"), at("items/B/0.bin")}));
}

TEST_P(FileSystemContractTest, ListsRemovesAndMovesWithoutReplacing) {
    ASSERT_TRUE(files->makePrivateDirectory(at("items/B")));
    ASSERT_TRUE(files->writeAtomically(at("items/B/0.bin"), "payload"));
    ASSERT_TRUE(files->writeAtomically(at("items/a.txt"), "stray"));
    EXPECT_EQ(files->list(at("items")),
              (QStringList{QStringLiteral("B"), QStringLiteral("a.txt")}));
    EXPECT_FALSE(files->list(at("nothing")));

    EXPECT_TRUE(files->remove(at("items/B")));
    EXPECT_FALSE(files->exists(at("items/B/0.bin")));
    EXPECT_TRUE(files->remove(at("items/B")));
    EXPECT_EQ(files->list(at("items")), QStringList{QStringLiteral("a.txt")});

    ASSERT_TRUE(files->writeAtomically(at("index.json"), "damaged"));
    ASSERT_TRUE(files->writeAtomically(at("taken.json"), "older"));
    QString error;
    EXPECT_FALSE(files->moveWithoutReplacing(at("index.json"), at("taken.json"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(files->read(at("taken.json")), QByteArray("older"));
    ASSERT_TRUE(files->moveWithoutReplacing(at("index.json"), at("free.json")));
    EXPECT_FALSE(files->exists(at("index.json")));
    EXPECT_EQ(files->read(at("free.json")), QByteArray("damaged"));
}

TEST_P(FileSystemContractTest, WritesCutShortAreRemovedAndNothingElse) {
    ASSERT_TRUE(files->writeAtomically(at("index.json"), "whole"));
    // What a crash between creating the temporary file and moving it into place leaves.
    ASSERT_TRUE(files->writeAtomically(at("index.json.tmp-Ab3xZ9"), "half"));
    ASSERT_TRUE(files->writeAtomically(at("index.json.tmp-1"), "not ours"));
    ASSERT_TRUE(files->writeAtomically(at("other.json.tmp-Ab3xZ9"), "another file's"));
    ASSERT_TRUE(files->makePrivateDirectory(at("index.json.tmp-folder")));

    files->removeInterruptedWrites(at("index.json"));
    EXPECT_EQ(files->list(root),
              (QStringList{QStringLiteral("index.json"), QStringLiteral("index.json.tmp-1"),
                           QStringLiteral("index.json.tmp-folder"),
                           QStringLiteral("other.json.tmp-Ab3xZ9")}));
    EXPECT_EQ(files->read(at("index.json")), QByteArray("whole"));
}

TEST_P(FileSystemContractTest, ReadsOnlyRegularFilesWithinTheirBound) {
    ASSERT_TRUE(files->writeAtomically(at("index.json"), "12345"));
    if (auto* memory = dynamic_cast<MemoryFileSystem*>(files.get())) {
        memory->putSpecialFile(at("pipe"));
    } else {
        ASSERT_TRUE(test::makePipe(at("pipe")));
    }
    using Failure = FileSystem::ReadFailure;
    const struct {
        const char* path;
        qint64 bound;
        std::optional<QByteArray> content;
        Failure failure;
        // What a read of the file's start within the bound gives.
        std::optional<QByteArray> start;
    } cases[] = {
        {"index.json", 5, QByteArray("12345"), Failure::unreadable, QByteArray("12345")},
        {"index.json", 4, std::nullopt, Failure::tooLarge, QByteArray("1234")},
        {"index.json", 0, std::nullopt, Failure::tooLarge, QByteArray()},
        {"missing", FileSystem::readLimit, std::nullopt, Failure::unreadable, std::nullopt},
        {"pipe", FileSystem::readLimit, std::nullopt, Failure::specialFile, std::nullopt},
        {"", FileSystem::readLimit, std::nullopt, Failure::unreadable, std::nullopt},
    };
    const test::Deadline deadline(120);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Unchanged by a read that succeeds.
        Failure failure = Failure::unreadable;
        const QString path = *c.path == '\0' ? root : at(c.path);
        EXPECT_EQ(files->read(path, c.bound, &failure), c.content);
        EXPECT_EQ(failure, c.failure);
        failure = Failure::unreadable;
        EXPECT_EQ(files->readStart(path, c.bound, &failure), c.start);
        EXPECT_EQ(failure, c.start ? Failure::unreadable : c.failure);
    }
    // What is not read is still there, to be set aside like any file.
    EXPECT_TRUE(files->exists(at("pipe")));
    ASSERT_TRUE(files->moveWithoutReplacing(at("pipe"), at("aside")));
    EXPECT_FALSE(files->exists(at("pipe")));
    EXPECT_TRUE(files->exists(at("aside")));
}

INSTANTIATE_TEST_SUITE_P(
    Both, FileSystemContractTest,
    ::testing::Values(
        FileSystemUnderTest{"memory", [] { return std::make_unique<MemoryFileSystem>(); }},
        FileSystemUnderTest{"posix", [] { return std::make_unique<PosixFileSystem>(); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PosixFileSystemTest, ALinkIsNeitherMadePrivateNorListed) {
    QTemporaryDir directory;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkdir(QStringLiteral("inside")));
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0755), 0);
    const QString link = directory.filePath(QStringLiteral("items"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));

    PosixFileSystem files;
    QString error;
    EXPECT_FALSE(files.makePrivateDirectory(link, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
    EXPECT_FALSE(files.list(link));
    EXPECT_EQ(files.permissions(elsewhere.path()), 0755);

    // A link higher up the path is the user's own arrangement and is followed.
    const QString below = link + QStringLiteral("/inside");
    EXPECT_TRUE(files.makePrivateDirectory(below));
    EXPECT_EQ(files.list(link + QStringLiteral("/.")), QStringList{QStringLiteral("inside")});
}

// While it lives, the process can open no new file: its limit is the lowest free descriptor.
class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest = ::fcntl(0, F_DUPFD, 0);
        ::close(lowest);
        rlimit limit = saved_;
        limit.rlim_cur = rlim_t(lowest);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

private:
    rlimit saved_{};
};

// A save of the history that finds no descriptor free is tried again once they are back;
// whichever of its steps failed, it must be told from other failures.
TEST(PosixFileSystemTest, EveryStepOfASaveTellsItFoundNoFreeDescriptor) {
    QTemporaryDir directory;
    const QString payload = directory.filePath(QStringLiteral("0.bin"));
    const QString index = directory.filePath(QStringLiteral("index.json"));
    const QString missing = directory.filePath(QStringLiteral("missing/index.json"));
    PosixFileSystem files;
    ASSERT_TRUE(files.writeUnsynced(payload, "x"));
    const auto syncPayload = [&] { return files.syncWrites({payload}); };
    // Past a few dozen files the whole file system is synced at once.
    QStringList many;
    for (int i = 0; i < 64; ++i) {
        many.append(directory.filePath(QStringLiteral("%1.bin").arg(i)));
        ASSERT_TRUE(files.writeUnsynced(many.last(), "x"));
    }
    struct Step {
        const char* name;
        std::function<bool()> run;
    };
    const std::vector<Step> steps = {
        {"syncPayloads", syncPayload},
        {"syncManyPayloads", [&] { return files.syncWrites(many); }},
        {"writeIndex", [&] { return files.writeAtomically(index, "{}"); }},
        {"writePayload", [&] { return files.writeUnsynced(payload, "y"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        bool succeeded = true;
        {
            const NoFreeDescriptor exhausted;
            succeeded = step.run();
        }
        EXPECT_FALSE(succeeded);
        EXPECT_TRUE(files.lastFailureWasOutOfDescriptors());
        // A later failure of another kind is not taken for one.
        EXPECT_FALSE(files.writeAtomically(missing, "{}"));
        EXPECT_FALSE(files.lastFailureWasOutOfDescriptors());
    }
    EXPECT_TRUE(syncPayload());
}

TEST(PosixFileSystemTest, AnUnsyncedWriteNeverFollowsALink) {
    QTemporaryDir directory;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QFile::link(target, directory.filePath(QStringLiteral("0.bin"))));

    PosixFileSystem files;
    QString error;
    EXPECT_FALSE(files.writeUnsynced(directory.filePath(QStringLiteral("0.bin")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(PosixFileSystemTest, PipesAndDevicesAreNeverReadNorWaitedFor) {
    QTemporaryDir directory;
    const QString regular = directory.filePath(QStringLiteral("regular"));
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("contenido");
    file.close();
    const QString linkToRegular = directory.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(regular, linkToRegular));
    const QString sparse = directory.filePath(QStringLiteral("sparse"));
    ASSERT_TRUE(test::makeSparseFile(sparse, qint64(3) << 30));

    PosixFileSystem files;
    using Failure = FileSystem::ReadFailure;
    std::vector<std::pair<QString, Failure>> refused{
        {QStringLiteral("/dev/zero"), Failure::specialFile}, {sparse, Failure::tooLarge}};
    for (const test::HostileFile& hostile : test::hostileFiles()) {
        const QString path = directory.filePath(QString::fromLatin1(hostile.name));
        ASSERT_TRUE(hostile.make(path));
        refused.emplace_back(path, Failure::specialFile);
    }
    const test::Deadline deadline(120);
    for (const auto& [path, expected] : refused) {
        SCOPED_TRACE(path.toStdString());
        Failure failure = Failure::unreadable;
        EXPECT_FALSE(files.read(path, FileSystem::readLimit, &failure));
        EXPECT_EQ(failure, expected);
    }
    // A link to a regular file is the user's own arrangement and is followed.
    EXPECT_EQ(files.read(linkToRegular), QByteArray("contenido"));
    // The start of a file too large to read whole is read alone; a device still is not.
    EXPECT_EQ(files.readStart(sparse, 4), QByteArray(4, '\0'));
    EXPECT_EQ(files.readStart(linkToRegular, 4), QByteArray("cont"));
    EXPECT_FALSE(files.readStart(QStringLiteral("/dev/zero"), 4));
}

TEST(XdgAppDirectoriesTest, DataDirectoryFollowsTheBaseDirectorySpecification) {
    test::ScopedEnvironment environment;
    environment.set("HOME", "/home/someone");
    XdgAppDirectories directories;
    environment.set("XDG_DATA_HOME", "/data/home/");
    EXPECT_EQ(directories.dataDirectory(), QStringLiteral("/data/home"));
    environment.set("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(directories.dataDirectory(), QStringLiteral("/home/someone/.local/share"));
    environment.unset("XDG_DATA_HOME");
    EXPECT_EQ(directories.dataDirectory(), QStringLiteral("/home/someone/.local/share"));
}

TEST(XdgAppDirectoriesTest, TemporaryDirectoryIsPrivateToTheUser) {
    QTemporaryDir runtime;
    QTemporaryDir shared;
    test::ScopedEnvironment environment;
    environment.set("TMPDIR", QFile::encodeName(shared.path()));
    XdgAppDirectories directories;

    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(directories.temporaryDirectory(), runtime.path());

    // A runtime directory others can enter is not used; our own folder in TMPDIR is, private.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    const QString ours =
        shared.path() + QStringLiteral("/vellomira-") + QString::number(::getuid());
    EXPECT_EQ(directories.temporaryDirectory(), ours);
    EXPECT_EQ(PosixFileSystem().permissions(ours), 0700);
    // Where a program of an earlier version may have put its files: every place tried.
    EXPECT_EQ(XdgAppDirectories::temporaryFolderPlaces(), (QStringList{runtime.path(), ours}));
    environment.unset("XDG_RUNTIME_DIR");
    EXPECT_EQ(XdgAppDirectories::temporaryFolderPlaces(), QStringList{ours});
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    // Anything else in its place is refused, and the start is told what it found there.
    using Problem = XdgAppDirectories::TemporaryFolder::Problem;
    const struct {
        const char* name;
        bool needsRoot;
        std::function<void()> make;
        Problem problem;
    } cases[] = {
        {"link", false, [&] { ASSERT_TRUE(QFile::link(runtime.path(), ours)); }, Problem::link},
        {"file", false,
         [&] {
             QFile file(ours);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         Problem::notAFolder},
        {"folder others may enter", false,
         [&] {
             ASSERT_TRUE(QDir().mkdir(ours));
             ASSERT_EQ(::chmod(QFile::encodeName(ours).constData(), 0777), 0);
         },
         Problem::openToOthers},
        {"another user's private folder", true,
         [&] {
             ASSERT_TRUE(QDir().mkdir(ours));
             ASSERT_EQ(::chmod(QFile::encodeName(ours).constData(), 0700), 0);
             ASSERT_EQ(::chown(QFile::encodeName(ours).constData(), 65534, 65534), 0);
         },
         Problem::otherOwner},
    };
    for (const auto& found : cases) {
        if (found.needsRoot && ::getuid() != 0) {
            continue;
        }
        ASSERT_TRUE(QFile::remove(ours) || QDir().rmdir(ours)) << found.name;
        found.make();
        EXPECT_EQ(directories.temporaryDirectory(), QString()) << found.name;
        const XdgAppDirectories::TemporaryFolder folder = XdgAppDirectories::temporaryFolder();
        EXPECT_EQ(folder.problem, found.problem) << found.name;
        EXPECT_EQ(folder.fallback, ours) << found.name;
        EXPECT_EQ(folder.runtime, runtime.path()) << found.name;
        EXPECT_EQ(folder.owner, found.problem == Problem::otherOwner ? 65534u : 0u) << found.name;
    }
}

} // namespace
} // namespace vellomira
