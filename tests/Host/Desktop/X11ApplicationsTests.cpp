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
        applications = std::make_unique<X11Applications>(X11Connection::open());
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
