#include "Host/Desktop/DesktopTest.h"
#include "Host/Desktop/FakeDesktop.h"
#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/X11Applications.h"
#include "Host/Linux/X11Connection.h"
#include "Support/Fixtures.h"
#include "Support/SettledDesktopEntries.h"

#include <QProcess>
#include <unistd.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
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
        index.settle();
        applications = std::make_unique<X11Applications>(connection, index.entries);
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
    // The entries of a few applications, whatever this machine has installed.
    test::SettledDesktopEntries index{
        DesktopEntries::Places::of({test::fixturePath(QStringLiteral("DesktopEntries"))})};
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
    // The entry the window names stays its identifier, though none is installed; its class
    // names it then.
    EXPECT_EQ(applications->frontmost(),
              (Applications::Application{QStringLiteral("org.gnome.gedit"), QStringLiteral("Gedit"),
                                         self}));
    desktop.setActive(terminal);
    EXPECT_EQ(applications->frontmost(),
              (Applications::Application{QStringLiteral("debian-xterm"), QStringLiteral("XTerm"),
                                         self + 1}));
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
                  {QStringLiteral("debian-xterm"), QStringLiteral("XTerm"), self + 1}}));
}

TEST_F(X11ApplicationsTest, WindowsAreMatchedToTheirDesktopEntriesAsDesktopsMatchThem) {
    struct Case {
        const char* name;
        FakeDesktop::Window window;
        std::optional<QString> identifier;
        std::optional<QString> name_;
        std::optional<Applications::WindowClass> windowClass;
    };
    const auto wmClass = [](const char* instance, const char* className) {
        return std::optional<std::pair<QByteArray, QByteArray>>({instance, className});
    };
    const std::vector<Case> cases = {
        {"the entry the window names comes first",
         {self, {}, {}, wmClass("xterm", "XTerm"), "org.gnome.TextEditor"},
         u"org.gnome.TextEditor"_s,
         u"Editor de texto"_s,
         Applications::WindowClass{u"xterm"_s, u"XTerm"_s, false}},
        {"then the entry whose StartupWMClass is the window's class",
         {self, {}, {}, wmClass("xterm", "XTerm"), {}},
         u"debian-xterm"_s,
         u"XTerm"_s,
         Applications::WindowClass{u"xterm"_s, u"XTerm"_s, true}},
        {"or its instance, whatever the case",
         {self, {}, {}, wmClass("notas", "Tk"), {}},
         u"notas-tk"_s,
         u"Notas en Tk"_s,
         Applications::WindowClass{u"notas"_s, u"Tk"_s, false}},
        {"then the entry whose id is the class, whatever the case",
         {self, {}, {}, wmClass("lxterminal", "Lxterminal"), {}},
         u"lxterminal"_s,
         u"LXTerminal"_s,
         Applications::WindowClass{u"lxterminal"_s, u"Lxterminal"_s, true}},
        {"an entry in a subfolder has the folder in its id",
         {self, {}, {}, wmClass("konsole", "kde4-konsole"), {}},
         u"kde4-konsole"_s,
         u"Konsole"_s,
         Applications::WindowClass{u"konsole"_s, u"kde4-konsole"_s, true}},
        {"a hidden entry, or one whose program is missing, matches nothing",
         {self, {}, {}, wmClass("oculta", "SinPrograma"), {}},
         u"SinPrograma"_s,
         u"SinPrograma"_s,
         Applications::WindowClass{u"oculta"_s, u"SinPrograma"_s, false}},
        {"a window with no class",
         {self, "Sin clase", {}, {}, {}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        desktop.setActive(desktop.open(row.window));
        const auto front = applications->frontmost();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->identifier, row.identifier);
        EXPECT_EQ(front->name, row.name_);
        EXPECT_EQ(applications->windowClass(self), row.windowClass);
    }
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

// A document with a dialog kept above it, both of one process: the window the user typed in is
// told apart from the application's others.
TEST_F(X11ApplicationsTest, OneWindowOfAnApplicationIsToldApartAndBroughtBack) {
    const auto document = desktop.open({self, "Documento", {}, {{"mousepad", "Mousepad"}}, {}});
    const auto dialog = desktop.open({self, "Buscar", {}, {{"buscar", "Buscar"}}, {}});
    desktop.setActive(document);
    EXPECT_EQ(applications->activeWindow(), Applications::Window(document));
    EXPECT_EQ(applications->windowProcess(dialog), self);
    EXPECT_EQ(applications->windowClassOf(document),
              (Applications::WindowClass{u"mousepad"_s, u"Mousepad"_s, false}));

    // Another window of the application coming forward is told, though no application is.
    int activations = 0;
    QList<Applications::Window> windows;
    const auto observation = applications->observe(
        [&](const std::optional<Applications::Application>&) { ++activations; }, {},
        [&](const std::optional<Applications::Application>& application,
            Applications::Window window) {
            EXPECT_EQ(application ? application->processID : 0, self);
            windows.append(window);
        });
    desktop.setActive(dialog);
    ASSERT_TRUE(test::waitUntil([&] { return !windows.isEmpty(); }));
    EXPECT_EQ(windows, QList<Applications::Window>{dialog});
    EXPECT_EQ(activations, 0);

    // The application as a whole would come back in its active window, the dialog.
    ASSERT_TRUE(desktop.becomeWindowManager());
    ASSERT_TRUE(applications->activateWindow(document));
    ASSERT_TRUE(test::waitUntil([&] { return desktop.serve() > 0; }));
    EXPECT_EQ(desktop.activationRequests(), QList<xcb_window_t>{document});

    // A closed window belongs to no process any more.
    desktop.close(document);
    EXPECT_EQ(applications->windowProcess(document), std::nullopt);
    EXPECT_EQ(applications->windowProcess(dialog), self);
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
    EXPECT_FALSE(applications.activateWindow(1));
    EXPECT_FALSE(applications.activeWindow());
    EXPECT_FALSE(applications.windowProcess(1));
    EXPECT_FALSE(applications.focusedWindowTitle(1));
    EXPECT_TRUE(applications.runningApplications().empty());
}

} // namespace
} // namespace vellomira
