#include "Host/Linux/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vellomira {
namespace {

int permissions(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return static_cast<int>(info.st_mode & 07777);
}

TEST(AtomicFileTest, CreatesPrivateDirectoriesAndFiles) {
    QTemporaryDir home;
    const QString directory = home.filePath(QStringLiteral("a/b/c"));
    ASSERT_TRUE(AtomicFile::makePrivateDirectories(directory));
    EXPECT_EQ(permissions(home.filePath(QStringLiteral("a"))), 0700);
    EXPECT_EQ(permissions(directory), 0700);

    const QString path = directory + QStringLiteral("/index.json");
    ASSERT_TRUE(AtomicFile::write(path, "first"));
    ASSERT_TRUE(AtomicFile::write(path, "second"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    EXPECT_EQ(permissions(path), 0600);
    // Nothing but the file itself is left in the directory.
    EXPECT_EQ(QDir(directory).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("index.json")});
}

TEST(AtomicFileTest, ExistingDirectoriesKeepTheirPermissions) {
    QTemporaryDir home;
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    ASSERT_TRUE(AtomicFile::makePrivateDirectories(home.filePath(QStringLiteral("x"))));
    EXPECT_EQ(permissions(home.path()), 0755);
}

TEST(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("file"));
    ASSERT_TRUE(AtomicFile::write(path, "kept"));
    // A directory in the way of the rename makes the replacement fail at the last step.
    const QString blocked = home.filePath(QStringLiteral("dir"));
    ASSERT_TRUE(QDir().mkdir(blocked));
    ASSERT_TRUE(QFile::copy(path, blocked + QStringLiteral("/child")));
    QString error;
    EXPECT_FALSE(AtomicFile::write(blocked, "lost", 0600, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("file")});

    EXPECT_FALSE(AtomicFile::write(home.filePath(QStringLiteral("missing/file")), "x"));
}

TEST(AtomicFileTest, AFileInTheWayOfADirectoryFails) {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(AtomicFile::write(path, "x"));
    QString error;
    EXPECT_FALSE(AtomicFile::makePrivateDirectories(path + QStringLiteral("/sub"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(AtomicFile::makePrivateDirectories(path, &error));
}

} // namespace
} // namespace vellomira
