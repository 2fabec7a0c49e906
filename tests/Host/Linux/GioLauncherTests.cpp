#include "Host/Linux/CanberraSoundPlayer.h"
#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/GioLauncher.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Support/HostileFiles.h"
#include "Support/PrivateSessionBus.h"
#include "Support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace vellomira {
namespace {

// The cases stand in for the file manager on a session bus of their own.
[[maybe_unused]] const test::OwnSessionBus* const ownBus = test::OwnSessionBus::install();

// Serves the event loop until `done` holds, for at most two minutes: launched programs and the
// bus answer in their own time, which a busy machine makes long.
bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(120000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// A desktop of its own: an application directory with one test application that writes the
// URLs it is given to a file, set as the default for links and for plain text.
class GioLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString data = home.filePath(QStringLiteral("data"));
        const QString config = home.filePath(QStringLiteral("config"));
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/applications")));
        ASSERT_TRUE(QDir().mkpath(config));
        output = home.filePath(QStringLiteral("opened.txt"));
        entry = data + QStringLiteral("/applications/vellomira-test-opener.desktop");
        const QString script = home.filePath(QStringLiteral("opener.sh"));
        writeFile(script, "#!/bin/sh\nfor url in \"$@\"; do echo \"$url\" >> \"" +
                              QFile::encodeName(output) + "\"; done\n");
        ASSERT_TRUE(
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        writeFile(entry, "[Desktop Entry]\nType=Application\nName=Abridor\nExec=" +
                             QFile::encodeName(script) +
                             " %U\nMimeType=text/plain;x-scheme-handler/https;\n");
        writeFile(config + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\ntext/plain=vellomira-test-opener.desktop\n"
                  "x-scheme-handler/https=vellomira-test-opener.desktop\n");
        environment.set("XDG_DATA_HOME", QFile::encodeName(data));
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(config));
        environment.set("XDG_DATA_DIRS", "/usr/share");
        environment.set("XDG_CURRENT_DESKTOP", "");
    }

    static void writeFile(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The launcher as the program makes it, over the session's entries read whole: once the
    // files a case needs are written.
    void start(const QString& iconTheme = {}) {
        entries = std::make_shared<DesktopEntries>(
            DesktopEntries::Places::session(iconTheme), scheduler,
            std::make_unique<ThreadWorkQueue>(QStringLiteral("app.vellomira.desktop-entries")));
        ASSERT_TRUE(waitUntil([&] { return entries->isRead(); }));
        launcher = std::make_unique<GioLauncher>(entries);
    }

    QStringList openedURLs() const {
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir home;
    test::ScopedEnvironment environment;
    QString output;
    QString entry;
    QtScheduler scheduler;
    std::shared_ptr<DesktopEntries> entries;
    std::unique_ptr<GioLauncher> launcher;
};

TEST_F(GioLauncherTest, OpensWithTheDefaultOrTheChosenApplication) {
    start();
    const QString text = home.filePath(QStringLiteral("note.txt"));
    writeFile(text, "hola\n");

    const QList<QUrl> applications = launcher->applicationsToOpen(QUrl::fromLocalFile(text));
    ASSERT_FALSE(applications.isEmpty());
    EXPECT_EQ(applications.front(), QUrl::fromLocalFile(entry));
    EXPECT_EQ(launcher->applicationsToOpen(QUrl(QStringLiteral("https://example.org/"))).front(),
              QUrl::fromLocalFile(entry));
    EXPECT_EQ(launcher->defaultApplication(QUrl(QStringLiteral("https://example.org/"))),
              QUrl::fromLocalFile(entry));
    EXPECT_FALSE(launcher->defaultApplication(QUrl(QStringLiteral("nothing-handles:this"))));
    // Asked away from the main thread, as for each file of a copied list that is opened.
    std::optional<QUrl> fromThread;
    std::thread([&] {
        fromThread = launcher->defaultApplication(QUrl::fromLocalFile(text));
    }).join();
    EXPECT_EQ(fromThread, QUrl::fromLocalFile(entry));

    ASSERT_TRUE(launcher->open(QUrl(QStringLiteral("https://example.org/a?b=c"))));
    ASSERT_TRUE(waitUntil([&] { return openedURLs().size() == 1; }));
    ASSERT_TRUE(launcher->open({QUrl::fromLocalFile(text)}, QUrl::fromLocalFile(entry)));
    ASSERT_TRUE(waitUntil([&] { return openedURLs().size() == 2; }));
    // GIO hands local files over by path.
    EXPECT_EQ(openedURLs(), (QStringList{QStringLiteral("https://example.org/a?b=c"), text}));

    EXPECT_FALSE(launcher->open({QUrl::fromLocalFile(text)}, QUrl::fromLocalFile(home.filePath(
                                                                 QStringLiteral("none.desktop")))));
    EXPECT_TRUE(
        launcher->applicationsToOpen(QUrl(QStringLiteral("nothing-handles:this"))).isEmpty());
    EXPECT_FALSE(launcher->open(QUrl(QStringLiteral("nothing-handles:this"))));
}

TEST_F(GioLauncherTest, ApplicationIconsComeFromTheEntryOrTheIconTheme) {
    const QString data = home.filePath(QStringLiteral("data"));
    const QString iconFile = home.filePath(QStringLiteral("own-icon.png"));
    writeFile(iconFile, "own icon");
    writeFile(data + QStringLiteral("/applications/vellomira-test-own.desktop"),
              "[Desktop Entry]\nType=Application\nName=Propio\nExec=true\n"
              "StartupWMClass=PropioVentana\nIcon=" +
                  QFile::encodeName(iconFile) + "\n");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/icons/hicolor/48x48/apps")));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/icons/hicolor/256x256/apps")));
    writeFile(data + QStringLiteral("/icons/hicolor/48x48/apps/vellomira-themed.png"), "small");
    writeFile(data + QStringLiteral("/icons/hicolor/256x256/apps/vellomira-themed.png"), "large");
    writeFile(data + QStringLiteral("/applications/vellomira-test-themed.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tema\nExec=true\n"
              "Icon=vellomira-themed\n");
    start();

    EXPECT_EQ(launcher->applicationIcon(QStringLiteral("vellomira-test-own")),
              QByteArray("own icon"));
    EXPECT_EQ(launcher->applicationIcon(QStringLiteral("vellomira-test-themed.desktop")),
              QByteArray("large"));
    // A window's class, as the history kept it before windows were matched to their entries.
    EXPECT_EQ(launcher->applicationIcon(QStringLiteral("PropioVentana")), QByteArray("own icon"));
    EXPECT_FALSE(launcher->applicationIcon(QStringLiteral("vellomira-test-opener")));
    EXPECT_FALSE(launcher->applicationIcon(QStringLiteral("no-such-application")));
    EXPECT_FALSE(launcher->applicationIcon(QStringLiteral("../applications/x")));

    // An application installed meanwhile: whoever watches is told, and then finds its icon.
    int told = 0;
    const std::unique_ptr<Launcher::Observation> watching =
        launcher->observeApplications([&] { ++told; });
    writeFile(data + QStringLiteral("/applications/vellomira-test-later.desktop"),
              "[Desktop Entry]\nType=Application\nName=Luego\nExec=true\n"
              "Icon=vellomira-themed\n");
    ASSERT_TRUE(waitUntil([&] { return told > 0; }));
    EXPECT_EQ(launcher->applicationIcon(QStringLiteral("vellomira-test-later")),
              QByteArray("large"));
}

TEST_F(GioLauncherTest, IconsThatArePipesOrDevicesAreNeverOpened) {
    const QString data = home.filePath(QStringLiteral("data"));
    const QString pipe = home.filePath(QStringLiteral("pipe-icon.png"));
    ASSERT_TRUE(test::makePipe(pipe));
    writeFile(data + QStringLiteral("/applications/vellomira-test-pipe.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tubo\nExec=true\nIcon=" +
                  QFile::encodeName(pipe) + "\n");
    // The largest size of a theme's icon is a link to a device: the next size is taken.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/icons/hicolor/48x48/apps")));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/icons/hicolor/256x256/apps")));
    writeFile(data + QStringLiteral("/icons/hicolor/48x48/apps/vellomira-zeros.png"), "small");
    ASSERT_TRUE(test::makeLinkToZeros(
        data + QStringLiteral("/icons/hicolor/256x256/apps/vellomira-zeros.png")));
    writeFile(data + QStringLiteral("/applications/vellomira-test-zeros.desktop"),
              "[Desktop Entry]\nType=Application\nName=Ceros\nExec=true\n"
              "Icon=vellomira-zeros\n");

    const test::Deadline deadline(120);
    start();
    EXPECT_FALSE(launcher->applicationIcon(QStringLiteral("vellomira-test-pipe")));
    EXPECT_EQ(launcher->applicationIcon(QStringLiteral("vellomira-test-zeros")),
              QByteArray("small"));
    // A copied pipe or device takes its type's icon, found without opening the file.
    launcher->fileIcon(pipe);
    launcher->fileIcon(QStringLiteral("/dev/zero"));
}

// The user's theme, the themes it inherits from, Adwaita (where GTK programs, and a session
// that sets no theme, find their icons), then hicolor: an entry whose icon only a parent theme
// has, as Konsole's and MATE Terminal's "utilities-terminal", shows it.
TEST_F(GioLauncherTest, ApplicationIconsFollowTheUsersThemeAndTheThemesItInherits) {
    const QString themes = home.filePath(QStringLiteral("themes/icons/"));
    const auto theme = [&](const QString& name, const QByteArray& inherits) {
        ASSERT_TRUE(QDir().mkpath(themes + name + QStringLiteral("/48x48/apps")));
        writeFile(themes + name + QStringLiteral("/index.theme"),
                  "[Icon Theme]\nName=" + name.toUtf8() + "\nInherits=" + inherits +
                      "\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    };
    const auto icon = [&](const QString& themeName, const QString& name) {
        writeFile(themes + themeName + QStringLiteral("/48x48/apps/") + name +
                      QStringLiteral(".png"),
                  (themeName + QLatin1Char(' ') + name).toUtf8());
    };
    theme(QStringLiteral("Tema"), "Padre");
    theme(QStringLiteral("Padre"), "hicolor,Tema");
    theme(QStringLiteral("Adwaita"), "hicolor");
    theme(QStringLiteral("hicolor"), "");
    icon(QStringLiteral("Padre"), QStringLiteral("utilities-terminal"));
    icon(QStringLiteral("Adwaita"), QStringLiteral("utilities-terminal"));
    icon(QStringLiteral("Tema"), QStringLiteral("editor"));
    icon(QStringLiteral("Padre"), QStringLiteral("editor"));
    icon(QStringLiteral("hicolor"), QStringLiteral("editor"));
    icon(QStringLiteral("hicolor"), QStringLiteral("solo-hicolor"));
    const QString applications = home.filePath(QStringLiteral("data/applications/"));
    for (const auto& [id, iconName] :
         {std::pair("konsole", "utilities-terminal"), std::pair("editor", "editor"),
          std::pair("viejo", "solo-hicolor"), std::pair("sin-icono", "no-such-icon")}) {
        writeFile(applications + QLatin1String(id) + QStringLiteral(".desktop"),
                  QByteArray("[Desktop Entry]\nType=Application\nName=x\nExec=true\nIcon=") +
                      iconName + "\n");
    }
    environment.set("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("themes"))));

    struct Case {
        const char* theme;
        const char* id;
        std::optional<QByteArray> icon;
    };
    const std::vector<Case> cases = {
        {"Tema", "konsole", "Padre utilities-terminal"},
        {"Tema", "editor", "Tema editor"},
        {"Tema", "viejo", "hicolor solo-hicolor"},
        {"Tema", "sin-icono", std::nullopt},
        // Qt names hicolor, or nothing, where the desktop sets no theme.
        {"hicolor", "konsole", "Adwaita utilities-terminal"},
        {"hicolor", "editor", "hicolor editor"},
        {"", "konsole", "Adwaita utilities-terminal"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.theme) + " " + row.id);
        start(QString::fromLatin1(row.theme));
        EXPECT_EQ(launcher->applicationIcon(QString::fromLatin1(row.id)), row.icon);
    }
}

TEST_F(GioLauncherTest, ApplicationNamesAndFileIconsAreTheDesktops) {
    start();
    EXPECT_EQ(launcher->applicationName(QUrl::fromLocalFile(entry)), QStringLiteral("Abridor"));
    EXPECT_EQ(launcher->applicationName(QUrl::fromLocalFile(home.filePath(QStringLiteral("x")))),
              std::nullopt);
    EXPECT_EQ(launcher->applicationName(QUrl(QStringLiteral("https://example.org/"))),
              std::nullopt);

    // A plain-text file takes the theme's icon for its type, from a theme of the user's data.
    const QString data = home.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/icons/hicolor/64x64/mimetypes")));
    writeFile(data + QStringLiteral("/icons/hicolor/64x64/mimetypes/text-plain.png"), "text");
    const QString text = home.filePath(QStringLiteral("note.txt"));
    writeFile(text, "hola\n");
    EXPECT_TRUE(launcher->fileIcon(text).has_value());
}

// The file manager's interface on the test bus, recording what it is asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.member() == QLatin1String("ShowItems")) {
            shown = message.arguments().value(0).toStringList();
            return true;
        }
        return false;
    }
    QStringList shown;
};

TEST_F(GioLauncherTest, RevealAsksTheFileManagerToShowTheFiles) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no session bus; run under scripts/with-test-services.sh";
    }
    start();
    FakeFileManager fileManager;
    ASSERT_TRUE(
        bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const QUrl first = QUrl::fromLocalFile(home.filePath(QStringLiteral("a b.txt")));
    const QUrl second = QUrl::fromLocalFile(home.filePath(QStringLiteral("c.txt")));
    launcher->reveal({first, second});
    EXPECT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }));
    EXPECT_EQ(fileManager.shown, (QStringList{QString::fromUtf8(first.toEncoded()),
                                              QString::fromUtf8(second.toEncoded())}));

    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST(CanberraSoundPlayerTest, DesignSoundsUseTheThemesNamesAndSilenceIsNoFailure) {
    EXPECT_EQ(CanberraSoundPlayer::eventName(QStringLiteral("Tink")), QStringLiteral("message"));
    EXPECT_EQ(CanberraSoundPlayer::eventName(QStringLiteral("bell")), QStringLiteral("bell"));
    EXPECT_EQ(CanberraSoundPlayer::eventName(QStringLiteral("Beep")), QStringLiteral("bell"));
    // Without a sound server playing returns at once and does nothing. The test command's
    // server is kept out of reach: the sound-server tests measure what reaches it.
    test::ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:/nonexistent/vellomira/native");
    CanberraSoundPlayer player;
    player.play(QStringLiteral("Tink"));
}

} // namespace
} // namespace vellomira
