#include "App/ProgramLauncher.h"

#include "App/ProgramStart.h"
#include "App/RefusalWindow.h"
#include "App/SingleInstance.h"
#include "Host/Linux/HostModule.h"
#include "Host/Linux/HostModuleError.h"
#include "Host/Linux/LinuxSystemEnvironment.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/XdgAppDirectories.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellomira {

namespace {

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

QString userName(uid_t user) {
    const passwd* entry = ::getpwuid(user);
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(user);
}

QString groupName(gid_t group) {
    const struct group* entry = ::getgrgid(group);
    return entry != nullptr ? QString::fromLocal8Bit(entry->gr_name) : QString::number(group);
}

// Why this start did not use the install it was started from, and what the user can do: a
// reinstall would make the same folders again.
QString unsafeInstallRefusal(const HostModule::UnsafeFolder& folder) {
    using Reason = HostModule::UnsafeFolder::Reason;
    const QString start = QStringLiteral("Vellomira no se abre: ");
    const QString risk = QStringLiteral(": podrían cambiar las partes del programa que hay dentro, "
                                        "y no las carga de ahí.");
    switch (folder.reason) {
    case Reason::otherOwner:
        return start + QStringLiteral("%1 es del usuario %2%3 Instálalo en una carpeta tuya y "
                                      "vuelve a abrirlo.")
                           .arg(folder.path, userName(folder.owner), risk);
    case Reason::othersWrite:
        return start + QStringLiteral("otros usuarios pueden escribir en %1%2 Quítales el permiso "
                                      "(chmod o-w %1) y vuelve a abrirlo.")
                           .arg(folder.path, risk);
    case Reason::sharedGroupWrite:
        return start + QStringLiteral("el grupo %2 puede escribir en %1, y no es solo tuyo%3 "
                                      "Quítale el permiso (chmod g-w %1) y vuelve a abrirlo.")
                           .arg(folder.path, groupName(folder.group), risk);
    case Reason::missing:
        break;
    }
    return start + QStringLiteral("%1 no es una carpeta. Vuelve a instalarlo.").arg(folder.path);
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

// A start as another user with this one's HOME (sudo -E): nothing of the program's is made
// there, since the user could no longer use it.
QString homeRefusal(const XdgAppDirectories::ForeignHome& home) {
    return QStringLiteral("Vellomira no se abre: la carpeta personal (HOME) de este inicio, %1, "
                          "es del usuario %2, y este inicio es del usuario %3: no crea ni cambia "
                          "nada en la carpeta de otro usuario. Ábrelo como %2 (sin sudo), o como "
                          "%3 con su propia carpeta personal (HOME).")
        .arg(home.path, userName(home.owner), userName(::geteuid()));
}

// A lock that cannot be used: what is wrong, and what the user can do about it.
QString lockRefusal(const InstanceLock::Result& result) {
    const QString start = QStringLiteral("Vellomira no se abre: ");
    // What stands where the lock goes, and how it is put aside.
    const auto inTheWay = [&](const QString& found, const QString& remedy) {
        return start + QStringLiteral("%1 %2, y ahí necesita un archivo propio para saber si ya "
                                      "está abierto. %3 y vuelve a abrirlo.")
                           .arg(result.path, found, remedy);
    };
    switch (result.fault) {
    case InstanceLock::Fault::link:
        return inTheWay(QStringLiteral("es un enlace simbólico"),
                        QStringLiteral("Borra el enlace (a lo que apunta no le pasa nada)"));
    case InstanceLock::Fault::directory:
        return inTheWay(QStringLiteral("es una carpeta"),
                        QStringLiteral("Muévela a otro sitio o bórrala"));
    case InstanceLock::Fault::notAFile:
        return inTheWay(QStringLiteral("no es un archivo normal"), QStringLiteral("Bórralo"));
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

// How a start that is not the program ends: its status, and what it tells the user (nothing when
// the running program took its request).
struct Ending {
    int status = 0;
    QString message;
};

// A start that found the program running, of this version or the earlier one: hands its request
// over and ends, with a message and a failure when the running program does not take it. None
// when the program ended first and `mayRun`: this start may be the program now.
std::optional<Ending> handOver(const InstanceLock::Result& locked, const QStringList& urls,
                               const SingleInstance::Waiting& waiting, bool mayRun) {
    if (!SingleInstance::fits(urls)) {
        return Ending{2, QStringLiteral("Vellomira ya está abierto y no puede recibir esta "
                                        "petición: las direcciones son demasiado largas o "
                                        "demasiadas para pasarlas de una vez.")};
    }
    const SingleInstance::Delivery delivery =
        locked.outcome == InstanceLock::Outcome::earlier
            ? SingleInstance::forwardToEarlier(locked.path, urls, waiting)
            : SingleInstance::forward(locked.path, urls, waiting);
    switch (delivery) {
    case SingleInstance::Delivery::taken:
        return Ending{};
    case SingleInstance::Delivery::ended:
        if (mayRun) {
            return std::nullopt;
        }
        break;
    case SingleInstance::Delivery::misunderstood:
        return Ending{1, QStringLiteral("Vellomira ya está abierto, pero es una versión anterior "
                                        "que no entiende esta petición. Ciérralo desde su menú y "
                                        "ábrelo de nuevo.")};
    case SingleInstance::Delivery::refused:
        return Ending{1, QStringLiteral("Vellomira ya está abierto, pero no recibe peticiones de "
                                        "otros inicios: no pudo crear su socket al empezar. "
                                        "Ciérralo desde su menú y ábrelo de nuevo.")};
    case SingleInstance::Delivery::unanswered:
        break;
    }
    return Ending{1, QStringLiteral("Vellomira ya está abierto, pero no responde. Vuelve a "
                                    "intentarlo en un momento; si sigue sin responder, ciérralo "
                                    "y ábrelo de nuevo.")};
}

// Whether a window this start shows is one a person sees: a display, and not one of Qt's
// platforms that draw nowhere, where nobody could ever close it and the start would never end.
bool showsWindows() {
    if (!hasDisplay()) {
        return false;
    }
    const QString platform =
        qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Shows the message in the refusal window until the user closes it. In a process of its own:
// whatever becomes of the window (Qt ends the process on a display it cannot reach), the start
// still ends as it would without it, and a module that cannot be loaded leaves the message on
// standard error alone.
void showInWindow(int argc, char** argv, const QString& message) {
    const QByteArray text = message.toUtf8();
    const pid_t parent = ::getpid();
    const pid_t window = ::fork();
    if (window == 0) {
        // The window goes with the start, however the start ends.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) {
            ::_exit(1);
        }
        int shown = 1;
        try {
            using Show = int(int, char**, const char*);
            Show* show =
                HostModule::function<Show>(QString::fromLatin1(RefusalWindow::module),
                                           RefusalWindow::entry, HostModule::standardDirectories());
            shown = show(argc, argv, text.constData());
        } catch (const HostModuleError&) {
            // A module missing from the installation: standard error has the message.
        }
        // Nothing of the start's own is run or written a second time on the way out.
        ::_exit(shown);
    }
    if (window < 0) {
        return;
    }
    while (::waitpid(window, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Tells the user why this start ends: on standard error, and in a window where one can be seen.
void refuse(int argc, char** argv, const QString& message) {
    std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
    if (showsWindows()) {
        showInWindow(argc, argv, message);
    }
}

// The folders of what the program keeps: the history's and the settings'. Two starts that would
// share either share a lock.
QStringList dataFolders() {
    return {XdgAppDirectories().programDirectory(QStringLiteral(VELLOMIRA_BUNDLE_IDENTIFIER)),
            XdgAppDirectories::settingsDirectory()};
}

// What a program that runs without writing in a data folder cannot keep. The history shows it
// cannot run, and the settings are those already saved.
QString unkeptMessage(const InstanceLock::Unwritable& unwritable) {
    if (unwritable.folder == XdgAppDirectories::settingsDirectory()) {
        return QStringLiteral("Vellomira no puede guardar nada en %1: %2. Se abre con los ajustes "
                              "que ya tenías, y los cambios que hagas no se guardarán.")
            .arg(unwritable.folder, reasonOf(unwritable.error));
    }
    return QStringLiteral("Vellomira no puede guardar nada en %1: %2. Se abre sin el historial "
                          "del portapapeles, y lo que ya había ahí queda como estaba.")
        .arg(unwritable.folder, reasonOf(unwritable.error));
}

// A folder of this user that nobody else can write, for the socket when the runtime folder
// cannot have it.
bool isOwnFolder(const QString& folder) {
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

// Where the program takes requests: the runtime folder, else beside a lock it holds, in a folder
// nobody else can write. Empty when nowhere.
QString socketFolder(const XdgAppDirectories::TemporaryFolder& runtime, const InstanceLock& lock) {
    QStringList candidates = lock.lockedFolders();
    if (!runtime.path.isEmpty()) {
        candidates.prepend(runtime.path);
    }
    for (const QString& folder : std::as_const(candidates)) {
        if ((folder == runtime.path || isOwnFolder(folder)) &&
            SingleInstance::fitsSocketPath(folder + QLatin1Char('/') + lock.socketName())) {
            return folder;
        }
    }
    return {};
}

// Takes the lock and either runs the program, with its status, or hands the request over or
// refuses; the lock is let go on the way out.
Ending launch(int argc, char** argv) {
    const Arguments arguments = parse(argc, argv);
    if (const std::optional<XdgAppDirectories::ForeignHome> home =
            XdgAppDirectories::foreignHome()) {
        return {1, homeRefusal(*home)};
    }
    // Decided before anything else starts, and before the libraries of Qt's graphical side are so
    // much as loaded: a start that does not hold the lock never runs a utility, whatever becomes
    // of its request, and hands it over in the time it takes to connect.
    //
    // A program of the earlier version, still running after an upgrade, kept its lock in the
    // runtime folder its environment named, or else in ours in the temporary directory.
    const XdgAppDirectories::TemporaryFolder runtime = XdgAppDirectories::temporaryFolder();
    InstanceLock lock(dataFolders(), XdgAppDirectories::temporaryFolderPlaces(), runtime.path);
    SystemClock clock;
    SingleInstance::Waiting waiting;
    waiting.clock = &clock;
    const double began = clock.uptime();
    InstanceLock::Result locked = lock.take();
    // A holder that ends before it takes the request (it was quitting) leaves the lock to this
    // start, or to another that then takes the request.
    while (locked.outcome == InstanceLock::Outcome::busy ||
           locked.outcome == InstanceLock::Outcome::earlier) {
        const bool mayRun = clock.uptime() - began < waiting.limits.longest;
        if (std::optional<Ending> ending = handOver(locked, arguments.urls, waiting, mayRun)) {
            return *ending;
        }
        locked = lock.take();
    }
    if (locked.outcome == InstanceLock::Outcome::refused) {
        return {1, lockRefusal(locked)};
    }
    if (!hasDisplay()) {
        return {1, QStringLiteral("Vellomira necesita una sesión gráfica: no hay ninguna pantalla "
                                  "(DISPLAY o WAYLAND_DISPLAY) en este entorno.")};
    }
    const QString requests = socketFolder(runtime, lock);
    if (requests.isEmpty()) {
        return {1, temporaryFolderRefusal(runtime)};
    }
    QStringList notices;
    for (const InstanceLock::Unwritable& unwritable : lock.unwritableFolders()) {
        notices.append(unkeptMessage(unwritable));
        std::fputs(qPrintable(notices.constLast() + QLatin1Char('\n')), stderr);
    }

    using Run = int(int, char**, const ProgramStart*);
    Run* run = nullptr;
    try {
        run = HostModule::function<Run>(QStringLiteral("program"), "vellomira_run_program",
                                        HostModule::standardDirectories());
    } catch (const HostModuleError& error) {
        if (const std::optional<HostModule::UnsafeFolder> unsafe = HostModule::refusedInstall()) {
            return {1, unsafeInstallRefusal(*unsafe)};
        }
        return {1, QStringLiteral("Vellomira no se abre: falta una parte del programa o no se "
                                  "puede cargar. Vuelve a instalarlo.\n%1")
                       .arg(QString::fromLocal8Bit(error.what()))};
    }
    ProgramStart start;
    start.lock = &lock;
    start.runtimeDirectory = requests;
    start.isLoginItem = arguments.isLoginItem;
    start.urls = arguments.urls;
    start.notices = notices;
    return {run(argc, argv, &start), {}};
}

} // namespace

int ProgramLauncher::main(int argc, char** argv) {
    const Ending ending = launch(argc, argv);
    // Told once the lock is let go: a window left open keeps no later start from the program.
    if (!ending.message.isEmpty()) {
        refuse(argc, argv, ending.message);
    }
    return ending.status;
}

} // namespace vellomira
