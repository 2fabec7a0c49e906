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
