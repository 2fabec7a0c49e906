#include "App/VellomiraApp.h"

#include "App/AppDelegate.h"
#include "App/Appearance.h"
#include "App/BuiltInFeatures.h"
#include "App/ClipboardHistory/PreviewWindow.h"
#include "App/InstanceKeeper.h"
#include "App/ProgramStart.h"
#include "App/RefusalWindow.h"
#include "App/SingleInstance.h"
#include "App/SymbolIcons.h"
#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/DesktopMotion.h"
#include "Host/Linux/GioLauncher.h"
#include "Host/Linux/HostModule.h"
#include "Host/Linux/InotifyPathWatcher.h"
#include "Host/Linux/JsonFileUserDefaults.h"
#include "Host/Linux/LazyAudioSystem.h"
#include "Host/Linux/LazySoundPlayer.h"
#include "Host/Linux/LazyWebFetcher.h"
#include "Host/Linux/LinuxSessionEvents.h"
#include "Host/Linux/LinuxSystemEnvironment.h"
#include "Host/Linux/MemoryAllocatorTuning.h"
#include "Host/Linux/PosixFileSystem.h"
#include "Host/Linux/PostedEventLedger.h"
#include "Host/Linux/QtAnnouncer.h"
#include "Host/Linux/QtImageCodec.h"
#include "Host/Linux/QtPasteboard.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/QtScreens.h"
#include "Host/Linux/SecretServiceStore.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Host/Linux/X11Applications.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11EventTaps.h"
#include "Host/Linux/X11HotKeys.h"
#include "Host/Linux/X11InputEventPoster.h"
#include "Host/Linux/X11KeyboardLayout.h"
#include "Host/Linux/X11PrimarySelection.h"
#include "Host/Linux/X11WindowFocusSource.h"
#include "Host/Linux/XdgAppDirectories.h"
#include "Platform/ClipboardHistory/LinkPreview.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vellomira {

namespace {

// SIGTERM and SIGINT end the program the way its quit item does, so the history is flushed:
// the handler only writes to a socket that the event loop reads.
int signalSockets[2] = {-1, -1};
// Set at once by the signal, for the requests of other starts that the event loop meets first.
volatile std::sig_atomic_t quitSignalled = 0;

void onSignal(int) {
    quitSignalled = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

void quitOnSignals(QApplication& app, const std::function<void()>& quit) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&quit] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalSockets[1], &byte, 1);
        quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Long enough for a burst of background work (a copy, its save, its thumbnails) to end first.
constexpr double idleReleaseDelay = 2.0;

// The desktop services of the process, one of each, shared by every utility: one poster and
// one ledger for everything the program posts, so that each of its event taps recognises all
// of the program's own events, and one connection to the display for the hosts that answer on
// the main thread.
struct DesktopHosts {
    std::shared_ptr<X11Connection> display;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Applications> applications;
    std::shared_ptr<DesktopEntries> entries;
    std::shared_ptr<PostedEventLedger> ledger;
    std::shared_ptr<InputEventPoster> poster;
    std::shared_ptr<HotKeys> hotKeys;
    std::shared_ptr<KeyboardLayoutService> keyboardLayout;
    std::shared_ptr<WorkQueueFactory> workQueues;
    std::shared_ptr<Launcher> launcher;
    std::shared_ptr<SessionEvents> sessionEvents;
    std::shared_ptr<SystemEnvironment> system;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<PathWatcher> paths;
};

DesktopHosts desktopHosts(const std::shared_ptr<Scheduler>& scheduler,
                          const std::shared_ptr<Clock>& clock,
                          const std::shared_ptr<SystemEnvironment>& system,
                          const std::shared_ptr<PathWatcher>& paths) {
    DesktopHosts desktop;
    desktop.display = X11Connection::open();
    desktop.pasteboard = std::make_shared<QtPasteboard>();
    // What the background work freed goes back to the system once its queues fall idle.
    auto release = std::make_shared<IdleMemoryRelease>(scheduler, idleReleaseDelay);
    desktop.workQueues =
        std::make_shared<ThreadWorkQueueFactory>([release] { release->request(); });
    // Read from the start, off the main thread, so that the first copy's application is known;
    // icons follow the theme the desktop sets, as Qt reads it.
    desktop.entries = std::make_shared<DesktopEntries>(
        DesktopEntries::Places::session(QIcon::themeName()), *scheduler,
        desktop.workQueues->make(QStringLiteral("app.vellomira.desktop-entries")));
    auto applications = std::make_shared<X11Applications>(desktop.display, desktop.entries);
    desktop.applications = applications;
    desktop.ledger = std::make_shared<PostedEventLedger>(*clock);
    desktop.poster =
        std::make_shared<X11InputEventPoster>(desktop.display, applications, desktop.ledger);
    desktop.hotKeys = std::make_shared<X11HotKeys>(desktop.display);
    desktop.keyboardLayout = std::make_shared<X11KeyboardLayout>(desktop.display, scheduler);
    desktop.launcher = std::make_shared<GioLauncher>(desktop.entries);
    desktop.sessionEvents = std::make_shared<LinuxSessionEvents>();
    desktop.system = system;
    desktop.clock = clock;
    desktop.scheduler = scheduler;
    desktop.paths = paths;
    return desktop;
}

ClipboardHistoryHosts clipboardHosts(const DesktopHosts& desktop) {
    ClipboardHistoryHosts hosts;
    hosts.bundleIdentifier = BundleInfo::current().identifier;
    hosts.directories = std::make_shared<XdgAppDirectories>();
    hosts.pasteboard = desktop.pasteboard;
    hosts.secrets = std::make_shared<SecretServiceStore>();
    hosts.applications = desktop.applications;
    hosts.system = desktop.system;
    hosts.sound = std::make_shared<LazySoundPlayer>();
    hosts.clock = desktop.clock;
    hosts.scheduler = desktop.scheduler;
    hosts.workQueues = desktop.workQueues;
    hosts.files = std::make_shared<PosixFileSystem>();
    hosts.pathWatcher = desktop.paths;
    hosts.hotKeys = desktop.hotKeys;
    hosts.keyboardLayout = desktop.keyboardLayout;
    hosts.keyPoster = desktop.poster;
    if (desktop.display) {
        hosts.primarySelection =
            std::make_shared<X11PrimarySelection>(desktop.display, desktop.scheduler);
    }
    hosts.launcher = desktop.launcher;
    // Link previews reach only public hosts over https, every redirect vetted again.
    hosts.webFetcher = std::make_shared<LazyWebFetcher>(
        CurlWebFetcher::Policy{&LinkPreview::allowsURL, &LinkPreview::allowsAddress});
    hosts.images = std::make_shared<QtImageCodec>();
    return hosts;
}

RightClickFocusHosts rightClickHosts(const DesktopHosts& desktop) {
    RightClickFocusHosts hosts;
    hosts.eventTaps = std::make_shared<X11EventTaps>(desktop.display, desktop.ledger, desktop.clock,
                                                     desktop.scheduler);
    hosts.poster = desktop.poster;
    hosts.applications = desktop.applications;
    // Its reads block on the display's answers on the utility's own queue: a connection of
    // their own keeps them from holding up the main connection's events.
    hosts.windows = std::make_shared<X11WindowFocusSource>(X11Connection::open());
    hosts.clock = desktop.clock;
    hosts.scheduler = desktop.scheduler;
    hosts.workQueues = desktop.workQueues;
    return hosts;
}

// Linux has no Finder: without its accessibility tree both file-manager utilities say they
// cannot be used here.
FinderHosts finderHosts(const DesktopHosts& desktop, const RightClickFocusHosts& rightClick) {
    FinderHosts hosts;
    hosts.applications = desktop.applications;
    hosts.eventTaps = rightClick.eventTaps;
    hosts.keyPoster = desktop.poster;
    hosts.pasteboard = desktop.pasteboard;
    hosts.system = desktop.system;
    hosts.clock = desktop.clock;
    hosts.scheduler = desktop.scheduler;
    hosts.workQueues = desktop.workQueues;
    return hosts;
}

AppVolumeHosts appVolumeHosts(const DesktopHosts& desktop) {
    AppVolumeHosts hosts;
    // Streams are named by the desktop entries their applications' windows are matched with.
    // What the sound server's guard would undo is kept beside the history, for a start after
    // the program and its guard were killed together.
    const std::optional<QString> identifier = BundleInfo::current().identifier;
    hosts.audio = std::make_shared<LazyAudioSystem>(
        *desktop.scheduler, HostModule::standardDirectories(), desktop.entries,
        identifier
            ? XdgAppDirectories().programDirectory(*identifier) + QStringLiteral("/sound-undo")
            : QString());
    hosts.applications = desktop.applications;
    hosts.hotKeys = desktop.hotKeys;
    hosts.keyboardLayout = desktop.keyboardLayout;
    hosts.session = desktop.sessionEvents;
    hosts.launcher = desktop.launcher;
    hosts.clock = desktop.clock;
    hosts.scheduler = desktop.scheduler;
    hosts.workQueues = desktop.workQueues;
    hosts.ownProcessID = static_cast<qint32>(QCoreApplication::applicationPid());
    return hosts;
}

} // namespace

int VellomiraApp::run(int argc, char** argv, const ProgramStart& start) {
    tuneMemoryAllocator();
    std::function<void()> quitProgram = [] { QCoreApplication::quit(); };
    QApplication app(argc, argv);
    Appearance::apply(app);
    QApplication::setQuitOnLastWindowClosed(false);
    // From here on a SIGTERM, even one that comes while the utilities are still being built,
    // waits for the event loop and ends the program through its normal quit.
    quitOnSignals(app, quitProgram);

    auto scheduler = std::make_shared<QtScheduler>();
    auto paths = std::make_shared<InotifyPathWatcher>(*scheduler);
    SingleInstance instance(*start.lock, start.runtimeDirectory, scheduler.get());
    // A quit takes no more requests from that moment: one that came with it would be answered,
    // then lost with the program. Starts that come meanwhile wait for it to end, then run.
    quitProgram = [&instance] {
        instance.stopListening();
        QCoreApplication::quit();
    };

    auto clock = std::make_shared<SystemClock>();
    // The login entry starts the program by the path it was started by, as the install made
    // it: the executable a link leads to has no parts beside it when a folder above it is the
    // link (~/.local/bin a link to ~/bin).
    const QString started = HostModule::startedPath();
    auto system = std::make_shared<LinuxSystemEnvironment>(
        started.isEmpty() ? QCoreApplication::applicationFilePath() : started);
    AppDelegate::Services services;
    services.defaults =
        std::make_shared<JsonFileUserDefaults>(JsonFileUserDefaults::standardPath());
    const DesktopHosts desktop = desktopHosts(scheduler, clock, system, paths);
    BuiltInFeatures::Hosts hosts;
    hosts.rightClick = rightClickHosts(desktop);
    hosts.finder = finderHosts(desktop, hosts.rightClick);
    hosts.clipboard = clipboardHosts(desktop);
    hosts.appVolume = appVolumeHosts(desktop);
    // Every Linux sound server offers what the mixer's taps are made of, so the system counts
    // as the first version that has them; whether a server answers decides the rest.
    hosts.osVersion = QVersionNumber(14, 2);
    const ClipboardHistoryHosts& clipboard = hosts.clipboard;
    services.features = BuiltInFeatures::builder(hosts);
    services.historyPanel.announcer = std::make_shared<QtAnnouncer>();
    services.historyPanel.launcher = desktop.launcher;
    services.historyPanel.screens = std::make_shared<QtScreens>();
    services.historyPanel.applications = desktop.applications;
    services.historyPanel.preview = std::make_shared<LazyPreviewWindow>();
    services.historyPanel.sound = clipboard.sound;
    services.historyPanel.workQueues = desktop.workQueues;
    services.historyPanel.calendar =
        HistoryCalendar::forLocale(QLocale(), QTimeZone::systemTimeZone());
    services.historyPanel.processID = QCoreApplication::applicationPid();
    services.volumePanel.pasteboard = desktop.pasteboard;
    services.volumePanel.reduceMotion = &DesktopMotion::isReduced;
    // Linux desktops always let Tab move the keyboard between controls; the mixer panel's
    // device tab switches with Ctrl+Tab.
    services.volumePanel.fullKeyboardAccess = [] { return true; };
    // No Linux desktop has a settings page for the sound server's capture, so the panel offers
    // no button that could only fail: privacySettings stays empty.
    services.hotKeys = desktop.hotKeys;
    services.keyboardLayout = desktop.keyboardLayout;
    services.environment = system;
    services.scheduler = scheduler;
    services.clock = clock;
    services.sessionEvents = desktop.sessionEvents;
    services.bundle = BundleInfo::current();
    services.hasStatusArea = QSystemTrayIcon::isSystemTrayAvailable();
    services.releaseMemory = &releaseFreeMemory;
    AppDelegate delegate(std::move(services));
    delegate.requestQuit = quitProgram;

    // Without a socket (something else is at its path) the program still runs, alone: later
    // starts find it locked and say at once that it takes no requests.
    if (!instance.listen(
            [&delegate](const QStringList& urls) {
                if (urls.isEmpty()) {
                    delegate.reopen();
                } else {
                    delegate.openURLs(urls);
                }
            },
            [] { return quitSignalled != 0; })) {
        std::fputs(qPrintable(QStringLiteral("Vellomira no puede recibir peticiones de otros "
                                             "inicios: %1 no es un socket que pueda usar.\n")
                                  .arg(instance.socketPath())),
                   stderr);
    }
    // Folders removed while the program runs (a user who resets it) leave it the one program:
    // it takes its lock again. A start that took it first runs instead, and this one ends the
    // way its quit item ends it; its history, found gone, writes nothing into the new folders.
    InstanceKeeper keeper(
        *start.lock, instance, *paths, *scheduler, [&quitProgram](const QString& lockPath) {
            std::fputs(qPrintable(QStringLiteral("Vellomira se cierra: sus carpetas se borraron "
                                                 "mientras estaba abierto, y otro inicio de "
                                                 "Vellomira tomó %1 antes que él. Ese inicio sigue "
                                                 "abierto en su lugar.\n")
                                      .arg(lockPath)),
                       stderr);
            quitProgram();
        });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             delegate.applicationDidBecomeActive();
                         }
                     });
    delegate.applicationDidFinishLaunching(start.isLoginItem);
    if (!start.urls.isEmpty()) {
        delegate.openURLs(start.urls);
    }
    // What this start cannot keep, in a window beside the program (it runs on meanwhile).
    std::vector<std::unique_ptr<QMessageBox>> notices;
    for (const QString& notice : start.notices) {
        notices.push_back(RefusalWindow::make(notice));
        notices.back()->setWindowModality(Qt::NonModal);
        notices.back()->show();
    }
    const int status = QApplication::exec();
    // However the loop ended, no request is taken while the program ends.
    instance.stopListening();
    // After the event loop: every feature stops and flushes, and a save that still fails can
    // be told in a dialog of its own.
    delegate.applicationWillTerminate();
    return status;
}

} // namespace vellomira

__attribute__((visibility("default"))) int
vellomira_run_program(int argc, char** argv, const vellomira::ProgramStart* start) {
    return vellomira::VellomiraApp::run(argc, argv, *start);
}
