#include "Host/Linux/LinuxProcessTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vellomira {
namespace {

// A process table with one entry whose stat line is `stat`.
void writeStat(const QTemporaryDir& root, qint32 pid, const QByteArray& stat) {
    ASSERT_TRUE(QDir(root.path()).mkdir(QString::number(pid)));
    QFile file(root.path() + QStringLiteral("/%1/stat").arg(pid));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stat);
}

TEST(LinuxProcessTableTest, ReadsTheParentAndNameOfARunningProcess) {
    const auto info = LinuxProcessTable::info(static_cast<qint32>(getpid()));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->parentPID, static_cast<qint32>(getppid()));
    EXPECT_FALSE(info->name.isEmpty());
}

TEST(LinuxProcessTableTest, ANameWithSpacesAndParenthesesDoesNotShiftTheFields) {
    QTemporaryDir root;
    writeStat(root, 4242, "4242 (Web Content) (x)) S 17 4242 4242 0 -1 4194560 0\n");

    const auto info = LinuxProcessTable::info(4242, root.path());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->parentPID, 17);
    EXPECT_EQ(info->name, QStringLiteral("Web Content) (x)"));
}

TEST(LinuxProcessTableTest, TheStartTimeIsTheTwentySecondFieldWhateverTheName) {
    QTemporaryDir root;
    writeStat(root, 4242,
              "4242 (a) b (c) S 17 4242 4242 0 -1 4194560 0 0 0 0 5 3 0 0 20 0 1 0 987654 "
              "1000 100\n");
    writeStat(root, 4243, "4243 (short) S 17 4243\n");

    EXPECT_EQ(LinuxProcessTable::startTime(4242, root.path()), 987654u);
    EXPECT_FALSE(LinuxProcessTable::startTime(4243, root.path()).has_value());
    EXPECT_FALSE(LinuxProcessTable::startTime(4244, root.path()).has_value());
    // A running process has one, and it stays the same.
    const auto own = LinuxProcessTable::startTime(static_cast<qint32>(getpid()));
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(LinuxProcessTable::startTime(static_cast<qint32>(getpid())), own);
}

TEST(LinuxProcessTableTest, AProcessThatIsGoneOrUnreadableHasNoEntry) {
    QTemporaryDir root;
    writeStat(root, 7, "7 no parentheses S 1\n");

    EXPECT_FALSE(LinuxProcessTable::info(7, root.path()).has_value());
    EXPECT_FALSE(LinuxProcessTable::info(8, root.path()).has_value());
    EXPECT_FALSE(LinuxProcessTable::info(0).has_value());
    EXPECT_FALSE(LinuxProcessTable::info(-1).has_value());
}

} // namespace
} // namespace vellomira
