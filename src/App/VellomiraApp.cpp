#include "App/VellomiraApp.h"

#include "App/AppDelegate.h"
#include "App/Appearance.h"
#include "App/BuiltInFeatures.h"
#include "App/ClipboardHistory/PreviewWindow.h"
#include "App/SingleInstance.h"
#include "App/SymbolIcons.h"
#include "Host/Linux/DesktopMotion.h"
#include "Host/Linux/GioLauncher.h"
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
#include "Host/Linux/X11WindowFocusSource.h"
#include "Host/Linux/XdgAppDirectories.h"
#include "Platform/ClipboardHistory/ClipboardHistoryEnvironment.h"
#include "Platform/ClipboardHistory/LinkPreview.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellomira {

namespace {

// SIGTERM and SIGINT end the program the way its quit item does, so the history is flushed:
// the handler only writes to a socket that the event loop reads.
int signalSockets[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

void quitOnSignals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalSockets[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// The arguments a start carries: the autostart entry's login-item flag, and URLs of the
// program's scheme. Anything else is ignored.
struct Arguments {
    bool isLoginItem = false;
    QStringList urls;
};

Arguments parse(int argc, char** argv) {
    Arguments parsed;
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (argument == QLatin1String(LinuxSystemEnvironment::loginItemArgument)) {
            parsed.isLoginItem = true;
        } else if (argument.startsWith(QStringLiteral("vellomira:"), Qt::CaseInsensitive) &&
                   !argument.contains(QLatin1Char('\n')) && !argument.contains(QLatin1Char('\r'))) {
            parsed.urls.append(argument);
        }
    }
    return parsed;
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
};

DesktopHosts desktopHosts(const std::shared_ptr<Scheduler>& scheduler,
                          const std::shared_ptr<Clock>& clock,
                          const std::shared_ptr<SystemEnvironment>& system) {
    DesktopHosts desktop;
    desktop.display = X11Connection::open();
    desktop.pasteboard = std::make_shared<QtPasteboard>();
    auto applications = std::make_shared<X11Applications>(desktop.display);
    desktop.applications = applications;
    desktop.ledger = std::make_shared<PostedEventLedger>(*clock);
    desktop.poster =
        std::make_shared<X11InputEventPoster>(desktop.display, applications, desktop.ledger);
    desktop.hotKeys = std::make_shared<X11HotKeys>(desktop.display);
    desktop.keyboardLayout = std::make_shared<X11KeyboardLayout>(desktop.display);
    // What the background work freed goes back to the system once its queues fall idle.
    auto release = std::make_shared<IdleMemoryRelease>(scheduler, idleReleaseDelay);
    desktop.workQueues =
        std::make_shared<ThreadWorkQueueFactory>([release] { release->request(); });
    desktop.launcher = std::make_shared<GioLauncher>();
    desktop.sessionEvents = std::make_shared<LinuxSessionEvents>();
    desktop.system = system;
    desktop.clock = clock;
    desktop.scheduler = scheduler;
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
    hosts.hotKeys = desktop.hotKeys;
    hosts.keyboardLayout = desktop.keyboardLayout;
    hosts.keyPoster = desktop.poster;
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
    hosts.audio = std::make_shared<LazyAudioSystem>(*desktop.scheduler);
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

// Long enough for a holder that is still starting on a loaded machine to answer.
constexpr int handOverTimeout = 10'000;

QString userName(uid_t user) {
    const passwd* entry = ::getpwuid(user);
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(user);
}

// Why a file could not be made or used, in the user's words.
QString reasonOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("no tienes permiso para escribir ahí");
    case EROFS:
        return QStringLiteral("ese disco es de solo lectura");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("no queda espacio en ese disco");
    case ENOTDIR:
        return QStringLiteral("una parte de esa ruta no es una carpeta");
    case ENOLCK:
        return QStringLiteral("ese sistema de archivos no admite bloqueos");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// A lock that cannot be used: what is wrong, and what the user can do about it.
QString lockRefusal(const InstanceLock::Result& result) {
    const QString start = QStringLiteral("Vellomira no se abre: ");
    switch (result.fault) {
    case InstanceLock::Fault::link:
        return start + QStringLiteral("%1 es un enlace simbólico, y ahí necesita un archivo "
                                      "propio para saber si ya está abierto. Borra el enlace (a "
                                      "lo que apunta no le pasa nada) y vuelve a abrirlo.")
                           .arg(result.path);
    case InstanceLock::Fault::directory:
        return start + QStringLiteral("%1 es una carpeta, y ahí necesita un archivo propio para "
                                      "saber si ya está abierto. Muévela a otro sitio o bórrala "
                                      "y vuelve a abrirlo.")
                           .arg(result.path);
    case InstanceLock::Fault::notAFile:
        return start + QStringLiteral("%1 no es un archivo normal, y ahí necesita un archivo "
                                      "propio para saber si ya está abierto. Bórralo y vuelve a "
                                      "abrirlo.")
                           .arg(result.path);
    case InstanceLock::Fault::otherOwner:
        return start + QStringLiteral("%1 es del usuario %2, y este inicio es del usuario %3: "
                                      "no usa los datos de otro usuario. Ábrelo como %2, o como "
                                      "%3 con su propia carpeta personal (HOME).")
                           .arg(result.path, userName(result.owner), userName(::geteuid()));
    case InstanceLock::Fault::writableByOthers:
        return start + QStringLiteral("otros usuarios pueden escribir en %1, que le dice si ya "
                                      "está abierto. Quítales el permiso (chmod go-w %1) y "
                                      "vuelve a abrirlo.")
                           .arg(result.path);
    case InstanceLock::Fault::unavailable:
    case InstanceLock::Fault::none:
        break;
    }
    return start + QStringLiteral("no puede usar %1 para saber si ya está abierto: %2. "
                                  "Comprueba que esa carpeta es tuya y puedes escribir en ella, "
                                  "y vuelve a abrirlo.")
                       .arg(result.path, reasonOf(result.error));
}

// No private folder to take requests in: why the runtime folder and our own temporary one
// cannot be used, and what the user can do.
QString temporaryFolderRefusal(const XdgAppDirectories::TemporaryFolder& folder) {
    using Problem = XdgAppDirectories::TemporaryFolder::Problem;
    QString message = QStringLiteral("Vellomira no se abre: necesita una carpeta privada para "
                                     "recibir las peticiones de otros inicios. ");
    message += folder.runtime.isEmpty()
                   ? QStringLiteral("XDG_RUNTIME_DIR no está definida")
                   : QStringLiteral("XDG_RUNTIME_DIR (%1) no es una carpeta privada tuya")
                         .arg(folder.runtime);
    message += QStringLiteral(", y la que usaría en su lugar, %1, ").arg(folder.fallback);
    const QString ownFolder =
        QStringLiteral("XDG_RUNTIME_DIR con una carpeta tuya que solo tú puedas abrir");
    switch (folder.problem) {
    case Problem::otherOwner:
        return message + QStringLiteral("es del usuario %1, que la creó antes. Define %2, o pide "
                                        "a quien administra este ordenador que la borre.")
                             .arg(userName(folder.owner), ownFolder);
    case Problem::openToOthers:
        return message + QStringLiteral("la pueden abrir otros. Bórrala con lo que tenga (rm -r "
                                        "%1) o define %2, y vuelve a abrirlo.")
                             .arg(folder.fallback, ownFolder);
    case Problem::link:
        return message + QStringLiteral("es un enlace simbólico. Bórralo (a lo que apunta no le "
                                        "pasa nada) o define %1, y vuelve a abrirlo.")
                             .arg(ownFolder);
    case Problem::notAFolder:
        return message + QStringLiteral("no es una carpeta. Bórralo o define %1, y vuelve a "
                                        "abrirlo.")
                             .arg(ownFolder);
    case Problem::cannotMake:
    case Problem::none:
        break;
    }
    return message + QStringLiteral("no se puede crear: %1. Define %2.")
                         .arg(reasonOf(folder.error), ownFolder);
}

// A start that found the program running: hands its request over and ends, with a message and
// a failure when the running program does not take it.
int handOver(const QString& lockPath, const QStringList& urls) {
    if (!SingleInstance::fits(urls)) {
        std::fputs("Vellomira ya está abierto y no puede recibir esta petición: las direcciones "
                   "son demasiado largas o demasiadas para pasarlas de una vez.\n",
                   stderr);
        return 2;
    }
    switch (SingleInstance::forward(lockPath, urls, handOverTimeout)) {
    case SingleInstance::Delivery::taken:
        return 0;
    case SingleInstance::Delivery::refused:
        std::fputs("Vellomira ya está abierto, pero no recibe peticiones de otros inicios: no "
                   "pudo crear su socket al empezar. Ciérralo desde su menú y ábrelo de nuevo.\n",
                   stderr);
        return 1;
    case SingleInstance::Delivery::unanswered:
        break;
    }
    std::fputs("Vellomira ya está abierto, pero no responde. Vuelve a intentarlo en un momento; "
               "si sigue sin responder, ciérralo y ábrelo de nuevo.\n",
               stderr);
    return 1;
}

void report(const QString& message) {
    std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
}

// The folders of what the program keeps: the history's and the settings'. Two starts that would
// share either share a lock.
QStringList dataFolders() {
    return {ClipboardHistoryEnvironment::programDirectory(XdgAppDirectories(),
                                                          BundleInfo::current().identifier),
            QFileInfo(JsonFileUserDefaults::standardPath()).path()};
}

} // namespace

int VellomiraApp::main(int argc, char** argv) {
    tuneMemoryAllocator();
    const Arguments arguments = parse(argc, argv);
    // Decided before anything else starts, and before any part of Qt that speaks to the display:
    // a start that does not hold the lock never runs a utility, whatever becomes of its request,
    // and hands it over in the time it takes to connect.
    InstanceLock lock(dataFolders());
    const InstanceLock::Result locked = lock.take();
    if (locked.outcome == InstanceLock::Outcome::busy) {
        return handOver(locked.path, arguments.urls);
    }
    if (locked.outcome == InstanceLock::Outcome::refused) {
        report(lockRefusal(locked));
        return 1;
    }
    if (!hasDisplay()) {
        std::fputs("Vellomira necesita una sesión gráfica: no hay ninguna pantalla (DISPLAY o "
                   "WAYLAND_DISPLAY) en este entorno.\n",
                   stderr);
        return 1;
    }
    const XdgAppDirectories::TemporaryFolder runtime = XdgAppDirectories::temporaryFolder();
    if (runtime.path.isEmpty()) {
        report(temporaryFolderRefusal(runtime));
        return 1;
    }

    QApplication app(argc, argv);
    Appearance::apply(app);
    QApplication::setQuitOnLastWindowClosed(false);
    // From here on a SIGTERM, even one that comes while the utilities are still being built,
    // waits for the event loop and ends the program through its normal quit.
    quitOnSignals(app);

    auto scheduler = std::make_shared<QtScheduler>();
    SingleInstance instance(lock, runtime.path, scheduler.get());

    auto clock = std::make_shared<SystemClock>();
    auto system = std::make_shared<LinuxSystemEnvironment>(QCoreApplication::applicationFilePath());
    AppDelegate::Services services;
    services.defaults =
        std::make_shared<JsonFileUserDefaults>(JsonFileUserDefaults::standardPath());
    const DesktopHosts desktop = desktopHosts(scheduler, clock, system);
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
    // Linux desktops keep no setting of the kind: Tab in the mixer panel switches its device
    // tab, and the controls are reached with the pointer.
    services.volumePanel.fullKeyboardAccess = [] { return false; };
    // No Linux desktop has a settings page for the sound server's capture, so the panel offers
    // no button that could only fail: privacySettings stays empty.
    services.hotKeys = desktop.hotKeys;
    services.environment = system;
    services.scheduler = scheduler;
    services.clock = clock;
    services.sessionEvents = desktop.sessionEvents;
    services.bundle = BundleInfo::current();
    services.hasStatusArea = QSystemTrayIcon::isSystemTrayAvailable();
    services.releaseMemory = &releaseFreeMemory;
    AppDelegate delegate(std::move(services));

    // Without a socket (something else is at its path) the program still runs, alone: later
    // starts find it locked and say at once that it takes no requests.
    if (!instance.listen([&delegate](const QStringList& urls) {
            if (urls.isEmpty()) {
                delegate.reopen();
            } else {
                delegate.openURLs(urls);
            }
        })) {
        std::fputs(qPrintable(QStringLiteral("Vellomira no puede recibir peticiones de otros "
                                             "inicios: %1 no es un socket que pueda usar.\n")
                                  .arg(instance.socketPath())),
                   stderr);
    }
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             delegate.applicationDidBecomeActive();
                         }
                     });
    delegate.applicationDidFinishLaunching(arguments.isLoginItem);
    if (!arguments.urls.isEmpty()) {
        delegate.openURLs(arguments.urls);
    }
    const int status = QApplication::exec();
    // After the event loop: every feature stops and flushes, and a save that still fails can
    // be told in a dialog of its own.
    delegate.applicationWillTerminate();
    return status;
}

} // namespace vellomira
