#include "Host/Linux/LinuxSystemEnvironment.h"
#include "Support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

class LinuxSystemEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        variables.set("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        program = home.filePath(QStringLiteral("bin/vellomira"));
        QDir().mkpath(home.filePath(QStringLiteral("bin")));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString entryPath() const {
        return home.path() + QStringLiteral("/autostart/app.vellomira.desktop");
    }

    void writeEntry(const QByteArray& bytes) {
        QDir().mkpath(home.path() + QStringLiteral("/autostart"));
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir home;
    test::ScopedEnvironment variables;
    QString program;
};

TEST_F(LinuxSystemEnvironmentTest, RegisteringWritesAnAutostartEntryThatStartsThisProgram) {
    LinuxSystemEnvironment environment(program);
    EXPECT_EQ(environment.entryPath(), entryPath());
    EXPECT_EQ(environment.loginState(), LoginState::disabled);

    environment.registerLogin();
    EXPECT_EQ(environment.loginState(), LoginState::enabled);
    QFile file(entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray entry = file.readAll();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\nName=Vellomira\n"));
    EXPECT_TRUE(entry.contains("Exec=\"" + QFile::encodeName(program) + "\" --login-item\n"));

    environment.unregisterLogin();
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(environment.loginState(), LoginState::disabled);
    environment.unregisterLogin(); // nothing left to remove is not a failure
}

TEST_F(LinuxSystemEnvironmentTest, EntriesThatStartSomethingElseOrAreHidden) {
    LinuxSystemEnvironment environment(program);
    writeEntry("[Desktop Entry]\nExec=/opt/other/vellomira --login-item\n");
    EXPECT_EQ(environment.loginState(), LoginState::notFound);
    writeEntry("[Desktop Entry]\nName=Vellomira\n");
    EXPECT_EQ(environment.loginState(), LoginState::notFound);
    writeEntry("[Desktop Entry]\nExec=\"unterminated\n");
    EXPECT_EQ(environment.loginState(), LoginState::notFound);
    writeEntry("[Other]\nExec=" + QFile::encodeName(program) + "\n");
    EXPECT_EQ(environment.loginState(), LoginState::notFound);
    writeEntry("[Desktop Entry]\nExec=" + QFile::encodeName(program) + "\nHidden=true\n");
    EXPECT_EQ(environment.loginState(), LoginState::disabled);
    writeEntry("[Desktop Entry]\nExec=" + QFile::encodeName(program) + " --login-item\n");
    EXPECT_EQ(environment.loginState(), LoginState::enabled);

    // Registering again replaces whatever entry was there.
    writeEntry("[Desktop Entry]\nExec=/opt/other/vellomira\n");
    environment.registerLogin();
    EXPECT_EQ(environment.loginState(), LoginState::enabled);
}

TEST_F(LinuxSystemEnvironmentTest, AProgramWithoutAKnownPathCannotStartAtLogin) {
    LinuxSystemEnvironment environment{QString()};
    EXPECT_EQ(environment.loginState(), LoginState::unavailable);
    EXPECT_THROW(environment.registerLogin(), SystemEnvironmentError);
    EXPECT_EQ(LinuxSystemEnvironment(QStringLiteral("relative/path")).loginState(),
              LoginState::unavailable);
}

TEST_F(LinuxSystemEnvironmentTest, AnUnwritableAutostartDirectoryFailsTheRegistration) {
    QFile blocker(home.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LinuxSystemEnvironment environment(program);
    EXPECT_THROW(environment.registerLogin(), SystemEnvironmentError);
}

TEST(ExecLineTest, QuotesEveryReservedCharacterAndReadsBack) {
    const QString paths[] = {
        QStringLiteral("/usr/bin/vellomira"),
        QStringLiteral("/home/ana/Mis programas/vellomira"),
        QStringLiteral("/tmp/a\"b`c$d\\e%f'g;h&i|j*k?l(m)n#o~p<q>r/vellomira"),
        QStringLiteral("/opt/ñandú/vellomira"),
    };
    for (const QString& path : paths) {
        const std::optional<QString> exec = LinuxSystemEnvironment::execLine(path);
        ASSERT_TRUE(exec.has_value()) << path.toStdString();
        EXPECT_TRUE(exec->endsWith(QStringLiteral(" --login-item")));
        // What a desktop reads back, after the general string escapes, is the same program.
        QString unescaped = *exec;
        unescaped.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        EXPECT_EQ(LinuxSystemEnvironment::programOfExecLine(unescaped), path)
            << exec->toStdString();
    }
    EXPECT_EQ(LinuxSystemEnvironment::execLine(QStringLiteral("/tmp/a\nb")), std::nullopt);
    EXPECT_EQ(LinuxSystemEnvironment::execLine(QStringLiteral("/tmp/a%b")),
              QStringLiteral("\"/tmp/a%%b\" --login-item"));
}

TEST(AccessibilityTrustTest, OnlyAnX11SessionCanDriveOtherWindows) {
    struct Row {
        const char* display;
        const char* wayland;
        const char* sessionType;
        bool trusted;
    };
    const Row rows[] = {
        {":0", "", "x11", true},      {":0", "", "", true},
        {"", "", "x11", false},       {":0", "wayland-0", "wayland", false},
        {":0", "", "wayland", false},
    };
    for (const Row& row : rows) {
        test::ScopedEnvironment variables;
        variables.set("DISPLAY", row.display);
        variables.set("WAYLAND_DISPLAY", row.wayland);
        variables.set("XDG_SESSION_TYPE", row.sessionType);
        EXPECT_EQ(LinuxSystemEnvironment(QStringLiteral("/x")).isAccessibilityTrusted(),
                  row.trusted)
            << row.display << "|" << row.wayland << "|" << row.sessionType;
    }
}

} // namespace
} // namespace vellomira
