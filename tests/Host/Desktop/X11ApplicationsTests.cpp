#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/FakeDesktop.h"
#include "Host/Linux/X11Applications.h"
#include "Host/Linux/X11Connection.h"

#include <QProcess>
#include <unistd.h>

namespace vellomira {
namespace {

using test::FakeDesktop;

class X11ApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(desktop.isConnected());
        connection = X11Connection::open();
        ASSERT_TRUE(connection);
        // The fake desktop's windows stand for several programs, though this process made them
        // all: their processes are the ones they name, as on a display without X-Resource.
        connection->ignoreClientProcesses();
        applications = std::make_unique<X11Applications>(connection);
        ASSERT_TRUE(applications->isAvailable());
    }

    // A process id that belongs to no running process.
    static qint32 finishedProcess() {
        QProcess process;
        process.start(QStringLiteral("true"));
        process.waitForFinished();
        return static_cast<qint32>(process.processId());
    }

    const qint32 self = static_cast<qint32>(::getpid());
    FakeDesktop desktop;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11Applications> applications;
};

TEST_F(X11ApplicationsTest, TheActiveWindowNamesTheFrontmostApplication) {
    EXPECT_FALSE(applications->frontmost());

    const auto editor =
        desktop.open({self, "Notas — sin título", {}, {{"gedit", "Gedit"}}, "org.gnome.gedit"});
    const auto terminal = desktop.open({self + 1, {}, "xterm", {{"xterm", "XTerm"}}, {}});
    const auto anonymous = desktop.open({0, {}, {}, {}, {}});

    desktop.setActive(editor);
    // The desktop entry names the application; with no entry installed its class names it.
    EXPECT_EQ(applications->frontmost(),
              (Applications::Application{QStringLiteral("org.gnome.gedit"), QStringLiteral("Gedit"),
                                         self}));
    desktop.setActive(terminal);
    EXPECT_EQ(
        applications->frontmost(),
        (Applications::Application{QStringLiteral("XTerm"), QStringLiteral("XTerm"), self + 1}));
    // A window that does not tell its process belongs to no application we can name.
    desktop.setActive(anonymous);
    EXPECT_FALSE(applications->frontmost());
}

TEST_F(X11ApplicationsTest, RunningApplicationsAreTheListedWindowsProcessesOnceEach) {
    EXPECT_TRUE(applications->runningApplications().empty());

    desktop.open({self, "Notas", {}, {{"gedit", "Gedit"}}, "org.gnome.gedit"});
    desktop.open({self + 1, {}, "xterm", {{"xterm", "XTerm"}}, {}});
    desktop.open({self, "Otra nota", {}, {{"gedit", "Gedit"}}, "org.gnome.gedit"});
    desktop.open({0, {}, {}, {}, {}});

    EXPECT_EQ(applications->runningApplications(),
              (std::vector<Applications::Application>{
                  {QStringLiteral("org.gnome.gedit"), QStringLiteral("Gedit"), self},
                  {QStringLiteral("XTerm"), QStringLiteral("XTerm"), self + 1}}));
}

TEST_F(X11ApplicationsTest, WindowTitlesComeFromTheProcesssFocusedWindow) {
    const auto back = desktop.open({self, "Atrás", {}, {}, {}});
    desktop.open({self, "Delante", {}, {}, {}});
    desktop.open({self + 1, {}, "Latin-1 \xe9t\xe9", {}, {}});
    desktop.open({self + 2, "", {}, {}, {}});

    // Its topmost window, unless another of its windows is the active one.
    EXPECT_EQ(applications->focusedWindowTitle(self), QStringLiteral("Delante"));
    desktop.setActive(back);
    EXPECT_EQ(applications->focusedWindowTitle(self), QStringLiteral("Atrás"));
    EXPECT_EQ(applications->focusedWindowTitle(self + 1), QStringLiteral("Latin-1 été"));
    EXPECT_FALSE(applications->focusedWindowTitle(self + 2));
    EXPECT_FALSE(applications->focusedWindowTitle(self + 3));
}

TEST_F(X11ApplicationsTest, ActivationIsAskedOfTheWindowManager) {
    const auto target = desktop.open({self, "Destino", {}, {}, {}});
    const auto other = desktop.open({self + 1, "Otra", {}, {}, {}});
    desktop.setActive(other);

    // No window manager that takes the request: refused at once.
    EXPECT_FALSE(applications->activate(self));

    ASSERT_TRUE(desktop.becomeWindowManager());
    EXPECT_FALSE(applications->activate(self + 5));
    ASSERT_TRUE(applications->activate(self));
    ASSERT_TRUE(test::waitUntil([&] { return desktop.serve() > 0; }));
    EXPECT_EQ(desktop.activationRequests(), QList<xcb_window_t>{target});
    EXPECT_EQ(applications->frontmost()->processID, self);
}

TEST_F(X11ApplicationsTest, FinishedProcessesAreTerminated) {
    EXPECT_FALSE(applications->isTerminated(self));
    EXPECT_TRUE(applications->isTerminated(finishedProcess()));
    EXPECT_TRUE(applications->isTerminated(0));
}

// A window of another process, made by that process, naming in _NET_WM_PID what it is given:
// "self", another process, or nothing.
class OtherProgramsWindow {
public:
    explicit OtherProgramsWindow(const QString& named = {}) {
        QStringList arguments{QStringLiteral("--plain-window")};
        if (!named.isEmpty()) {
            arguments.append(named);
        }
        process_.start(QCoreApplication::applicationFilePath(), arguments);
        if (process_.waitForStarted() &&
            test::waitUntil([&] { return process_.canReadLine() || !isRunning(); }, 30.0) &&
            process_.canReadLine()) {
            const QList<QByteArray> fields = process_.readLine().trimmed().split(' ');
            if (fields.size() == 2 && fields[0] == "ready") {
                window_ = fields[1].toUInt();
            }
        }
    }
    ~OtherProgramsWindow() {
        process_.closeWriteChannel();
        test::waitUntil([&] { return !isRunning(); });
    }

    xcb_window_t window() const { return window_; }
    qint32 processID() const { return static_cast<qint32>(process_.processId()); }

private:
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }

    QProcess process_;
    xcb_window_t window_ = 0;
};

TEST_F(X11ApplicationsTest, TheDisplayTellsTheProcessOfAWindowWhateverTheWindowNames) {
    const auto withDisplay = X11Connection::open();
    ASSERT_TRUE(withDisplay->knowsClientProcesses());
    X11Applications fromDisplay(withDisplay);
    struct Case {
        const char* name;
        QString named;
    };
    for (const Case& row : {Case{"nothing", {}}, Case{"itself", QStringLiteral("self")},
                            Case{"anotherProcess", QString::number(self)}}) {
        SCOPED_TRACE(row.name);
        OtherProgramsWindow other;
        OtherProgramsWindow window(row.named);
        ASSERT_NE(window.window(), 0u);
        desktop.setActive(window.window());
        const auto front = fromDisplay.frontmost();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->processID, window.processID());
        EXPECT_EQ(withDisplay->windowProcesses({window.window(), other.window(), XCB_WINDOW_NONE}),
                  (std::vector<std::optional<qint32>>{window.processID(), other.processID(),
                                                      std::nullopt}));
        // Where the display cannot tell, only the window's own word is left.
        const auto named = applications->frontmost();
        EXPECT_EQ(named ? std::optional<qint32>(named->processID) : std::nullopt,
                  row.named.isEmpty()
                      ? std::nullopt
                      : std::optional<qint32>(
                            row.named == QStringLiteral("self") ? window.processID() : self));
    }
}

TEST(X11ApplicationsWithoutDisplayTest, NothingIsAvailable) {
    X11Applications applications(nullptr);
    EXPECT_FALSE(applications.isAvailable());
    EXPECT_FALSE(applications.frontmost());
    EXPECT_FALSE(applications.activate(1));
    EXPECT_FALSE(applications.focusedWindowTitle(1));
    EXPECT_TRUE(applications.runningApplications().empty());
}

} // namespace
} // namespace vellomira
